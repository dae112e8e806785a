#pragma once
// Mathematical constants that several layers share, each defined once.

namespace migrastat {

// ln 2 rounded to the nearest double: the value std::log(2.0) returns (a test
// holds them equal), as a constant that costs no call and no static
// initialisation. The heterozygote cell adds it: log p_a + ln 2 + log p_b.
inline constexpr double kLogTwo = 0x1.62e42fefa39efp-1;

}  // namespace migrastat
