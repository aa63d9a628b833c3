#include "app/shell/AppPlatform.h"

namespace guida {

namespace {
AppPlatform g_platform;
}

AppPlatform& platform() { return g_platform; }
void install_platform(const AppPlatform& p) { g_platform = p; }

}
