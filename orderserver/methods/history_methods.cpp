// Registration of the history, statement, balance, report, document,
// announcement and mail methods.
#include "orderserver/methods/history_common.h"

namespace korvena::server {

void registerHistoryMethods(HandlerTable& table) {
  registerOrderHistoryMethods(table);
  registerStatementMethods(table);
  registerBalanceMethods(table);
  registerReportMethods(table);
  registerDocumentMethods(table);
  registerMailMethods(table);
}

}  // namespace korvena::server
