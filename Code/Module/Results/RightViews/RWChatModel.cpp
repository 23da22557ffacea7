#include "RWChatModel.h"
