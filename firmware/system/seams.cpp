/*
 * Defines the one seam table, with every slot null until installed.
 */
#include "firmware/system/seams.h"

FirmwareSeams firmware_seams;
