// The program's entry: run the application until its window is closed.
#include "TrelinApp.h"

int main() {
    TrelinApp myApp("application/x-vnd.Mervalt-Trelin-APP");
    myApp.Run();
    return 0;
}
