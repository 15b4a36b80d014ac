/*
 * Gives the shared line table its single definition.
 */
#include "sort/lines.h"

// Static storage: every slot starts null.
char* LineTable[LINE_TABLE_SLOTS];
