/*
 * Defines the idle step as a call that does nothing.
 */
#include "net/Announcements.h"

void ProcessUpdateCheckIdle() {}
