#include "AppModule.h"

// The program's one module object, alive from static initialisation to process exit.
CAppModule g_appModule;
