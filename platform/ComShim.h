#pragma once
// The designed program moves its thread between COM apartments around a run. Nothing here needs
// COM; the calls stay so that the run frame reads like the design and the order stays visible.

namespace upd {
enum class TComApartment { SingleThreaded, MultiThreaded };
inline void CoInitializeEx(TComApartment) {}
inline void CoUninitialize() {}
}  // namespace upd
