/*
 * Defines the two link tables, which start with every slot null until a layer installs its
 * functions.
 */
#include "firmware/system/links.h"

// Filled by the Python port's install call before firmware_setup.
PythonLinks python_links;
AppLinks app_links;
