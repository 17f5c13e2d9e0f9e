// The program's entry: run the application until its window is closed.
#include "TrelinApp.h"
#include "command_line.h"

int main(int argc, char** argv) {
    if (int status = 0; AnswerCommandLine(argc, argv, &status))
        return status;
    TrelinApp myApp("application/x-vnd.Mervalt-Trelin-APP");
    myApp.Run();
    return 0;
}
