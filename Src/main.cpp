// Tandrels Recovery: rescues the local copies of Tandrels that no longer sync.
// Takes no arguments; talks on standard error and standard input.
#include "dialog.h"

int main() { return tandrels::RunRecoveryTool(); }
