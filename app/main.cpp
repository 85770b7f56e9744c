/*
 * Runs the application once and exits through exitWithError on failure.
 */
#include "core/alloc.h"
#include "core/log.h"
#include "app/src/entry.h"

int main() {
  zv::keepFreedMemoryInHeap();
  zv::Status status = zv::runApplication();
  if (!status) zv::exitWithError(status.error());
  return 0;
}
