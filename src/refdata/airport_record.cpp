#include "refdata/airport_record.h"

// The record is plain data; the airports database that fills it lives beside this file.
