#pragma once
// The simulated Elzab scale's file, shared by the control and the scale tool. Sections:
//   [scale]      kind=elzab, plu-capacity, desc-capacity, password (network link; empty: none),
//                prefix-bc, prefix-bc-type, load-mode, refuse=PLU:CODE,..., delay-ms, fail-on-call
//   [plu N]      item, price (hundredths), name1, name2, message, shelf-life, expiry (YYYY-MM-DD),
//                goods-type, tare, picture, rostest, bc-format, label-format, prefix-bc-type
//   [text N]     line numbers as keys, the description lines as values

#include <map>
#include <string>

#include "platform/devices/ScaleSim.h"

namespace ElzabSim {

constexpr int kDefaultPluCapacity = 2000;
constexpr int kDefaultDescCapacity = 1000;
constexpr int kMaxLines = 30;
constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kLineBytes = 50;

/// The PLU numbers and sections of the "[plu N]" entries, in ascending order.
std::map<int, const ScaleSim::TSection*> Plus(const ScaleSim::TScaleFile& file);
/// The description texts: message number -> line number -> text, ascending.
std::map<int, std::map<int, std::string>> Texts(const ScaleSim::TScaleFile& file);
std::string PluSectionName(int plu);
std::string TextSectionName(int message);
/// The refusal code of `plu` from "refuse" (0 when the PLU is not refused).
int RefusalOf(const ScaleSim::TSection& scale, int plu);

}  // namespace ElzabSim
