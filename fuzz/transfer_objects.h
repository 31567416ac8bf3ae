// Every transfer object and list type by its wire name, for the targets that
// decode them: decoded as the client and the handlers decode them, and a
// decoded object written back and read again must come back equal.
#pragma once

#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "protocol/baglantiu.h"
#include "protocol/mobilstokunit.h"
#include "protocol/objects_json.h"

namespace korvena::fuzz {

template <class T>
void decodeAs(const nlohmann::json& j) {
  T object;
  try {
    object = objectFromJson<T>(j);
  } catch (const std::invalid_argument&) {
    return;  // the documented refusal
  }
  const nlohmann::json written = objectToJson(object);
  FUZZ_CHECK(objectFromJson<T>(written) == object);
  FUZZ_CHECK(objectToJson(objectFromJson<T>(written)) == written);
}

// Decodes `j` as the type named `type`; false when no type has that name.
inline bool decodeTransfer(std::string_view type, const nlohmann::json& j) {
  auto is = [&](std::string_view name) { return type == name; };
  if (is(baglantiu::TSonucBilgisi::kTypeName)) decodeAs<baglantiu::TSonucBilgisi>(j);
  else if (is(baglantiu::TSiparisDipAyrinti::kTypeName)) decodeAs<baglantiu::TSiparisDipAyrinti>(j);
  else if (is(baglantiu::TTusSonuclari::kTypeName)) decodeAs<baglantiu::TTusSonuclari>(j);
  else if (is(mobilstokunit::TMobilStok::kTypeName)) decodeAs<mobilstokunit::TMobilStok>(j);
  else if (is(mobilstokunit::TMobilSepet::kTypeName)) decodeAs<mobilstokunit::TMobilSepet>(j);
  else if (is(mobilstokunit::TMobilCariBilgisi::kTypeName)) decodeAs<mobilstokunit::TMobilCariBilgisi>(j);
  else if (is(mobilstokunit::TAcilisEkran::kTypeName)) decodeAs<mobilstokunit::TAcilisEkran>(j);
  else if (is(mobilstokunit::TAcilisEkranlariki::kTypeName)) decodeAs<mobilstokunit::TAcilisEkranlariki>(j);
  else if (is(TransferListName<mobilstokunit::TMobilStoklar>::value)) decodeAs<mobilstokunit::TMobilStoklar>(j);
  else if (is(TransferListName<mobilstokunit::TMobilSepetler>::value)) decodeAs<mobilstokunit::TMobilSepetler>(j);
  else if (is(TransferListName<mobilstokunit::TAcilisEkranlar>::value)) decodeAs<mobilstokunit::TAcilisEkranlar>(j);
  else return false;
  return true;
}

// Every type's wire name.
inline constexpr std::string_view kTransferTypes[] = {
    "baglantiu.TSonucBilgisi",       "baglantiu.TSiparisDipAyrinti",    "baglantiu.TTusSonuclari",
    "mobilstokunit.TMobilStok",      "mobilstokunit.TMobilSepet",       "mobilstokunit.TMobilCariBilgisi",
    "mobilstokunit.TAcilisEkran",    "mobilstokunit.TAcilisEkranlariki", "mobilstokunit.TMobilStoklar",
    "mobilstokunit.TMobilSepetler",  "mobilstokunit.TAcilisEkranlar"};

}  // namespace korvena::fuzz
