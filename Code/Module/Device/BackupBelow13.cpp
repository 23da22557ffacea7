#include "BackupBelow13.h"
