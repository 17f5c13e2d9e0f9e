// The two questions the command line may ask before anything starts.
#pragma once

// Answers --help (a usage line and the environment read) or --version on
// standard output and returns true, with the status to exit with; any other
// argument is ignored and the program runs.
bool AnswerCommandLine(int argc, char** argv, int* status);
