// tarnex: the operator program on the real controller, with its data in "/tarnex/".
#include "app/startup.h"

int main(int argc, char** argv) {
  tarnex::StartupOptions options;  // product data directory, nothing seeded
  return tarnex::runTarnex(argc, argv, options);
}
