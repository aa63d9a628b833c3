/*
 * Keeps the one AppPlatform instance that all platform() callers share.
 */
#include "app/guide/AppPlatform.h"

namespace guida {

namespace {
AppPlatform g_platform;
}

AppPlatform& platform() { return g_platform; }

}
