#include "orderserver/store/idempotency.h"
