/*
 * Fills a handler table with the catalogue methods, then the history methods.
 */
#include "orderserver/methods/common.h"

namespace korvena::server {

void registerMethods(HandlerTable& table) {
  registerCatalogueMethods(table);
  registerHistoryMethods(table);
}

}  // namespace korvena::server
