// tarnex: the operator program on the real controller, with its data in "/tarnex/", seeded from
// the data files installed beside the program (/usr/share/tarnex/ for /usr/bin/tarnex).
#include "app/startup.h"

int main(int argc, char** argv) {
  tarnex::StartupOptions options;  // product data directory
  options.seedDir = tarnex::shippedDataDir();
  return tarnex::runTarnex(argc, argv, options);
}
