/*
 * Hands the process to run(), which ends it through _exit.
 */
#include "app/startup.h"

int main() { tolvek::app::run(); }
