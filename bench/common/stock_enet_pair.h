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

// A stock server on 127.0.0.1 with p_peers client hosts connected to it; null when they did not
// connect within 30 seconds.
struct StockENetStar;
StockENetStar *stock_enet_star_create(int p_peers);
void stock_enet_star_destroy(StockENetStar *p_star);
// Every client queues p_count reliable packets of p_size bytes at once; the server echoes each
// one to its sender. Services every host (without waiting) until all echoes are back; the seconds
// that took, or a negative value when they were not back within 60 seconds.
double stock_enet_star_burst(StockENetStar *p_star, size_t p_size, int p_count);

#endif // VEXEL_BENCH_STOCK_ENET_PAIR_H
