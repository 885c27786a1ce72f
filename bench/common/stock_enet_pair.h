#ifndef VEXEL_BENCH_STOCK_ENET_PAIR_H
#define VEXEL_BENCH_STOCK_ENET_PAIR_H

// Two stock ENet 1.3 hosts (Debian's libenet) connected on 127.0.0.1, for timing the same work as
// the engine's ENet. Kept behind this small interface so that stock ENet's headers never meet the
// engine's own ENet types.

#include <cstddef>
#include <cstdint>

struct StockENetPair;

// Null when the hosts could not be made or did not connect.
StockENetPair *stock_enet_pair_create();
void stock_enet_pair_destroy(StockENetPair *p_pair);
// Sends p_count packets of p_size bytes (ENet packet flags p_flags) from one host to the other and
// services both until every one arrived; false when they did not within 60 seconds.
bool stock_enet_pair_transfer(StockENetPair *p_pair, size_t p_size, int p_count, uint32_t p_flags);

#endif // VEXEL_BENCH_STOCK_ENET_PAIR_H
