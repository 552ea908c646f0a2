/*
 * The search is linear in table order, so a narrow row must stand before a wider one that overlaps
 * it for the same operation.
 */
#include "platform/host/host_error_table.h"

namespace varlosk {

DosFailure dos_failure_in(std::span<const HostErrorRow> rows, std::uint32_t host_code,
                          HostOperation operation) {
  for (const HostErrorRow& row : rows) {
    if (row.first <= host_code && host_code <= row.last &&
        (row.operations & operation_bit(operation)) != 0) {
      DosFailure failure = row.failure;
      // This replaces the row's own extended error.
      if (row.host_code_extended) {
        failure.extended = static_cast<std::uint16_t>(host_code);
      }
      return failure;
    }
  }
  return critical_failure(12);
}

} // namespace varlosk
