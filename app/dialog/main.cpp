// Tomelet: the dialog program.
#include "app/dialog/Program.h"

int main(int argc, char** argv) { return RunTomelet(argc, argv); }
