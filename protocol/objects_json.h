// JSON form of the transfer objects:
//   {"type":"baglantiu.TSonucBilgisi","fields":{"FBILGISAYARID":"...",...}}
// with every field under its F name (dates as "YYYY-MM-DD", arrays of objects
// as JSON arrays of this same form), and of their lists:
//   {"type":"mobilstokunit.TMobilStoklar","items":[<object>,...]}.
// Reading ignores unknown fields and keeps the defaults of missing ones.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/transfer.h"

namespace korvena {

template <class T>
concept TransferObjectType = requires { T::kTypeName; };

template <class T>
concept TransferListType = requires { TransferListName<T>::value; };

template <class T>
nlohmann::json objectToJson(const T& object);
// Throws std::invalid_argument when "type" is not T's or a field has the wrong JSON type.
template <class T>
T objectFromJson(const nlohmann::json& j);

namespace detail {

nlohmann::json fieldToJson(const std::string& v);
nlohmann::json fieldToJson(int v);
nlohmann::json fieldToJson(double v);
nlohmann::json fieldToJson(bool v);
nlohmann::json fieldToJson(const TDate& v);
template <class T>
nlohmann::json fieldToJson(const std::vector<T>& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& item : items) out.push_back(objectToJson(item));
  return out;
}

// `where` names the field in messages ("baglantiu.TSonucBilgisi.FCARINO").
void fieldFromJson(const nlohmann::json& j, std::string& out, const std::string& where);
void fieldFromJson(const nlohmann::json& j, int& out, const std::string& where);
void fieldFromJson(const nlohmann::json& j, double& out, const std::string& where);
void fieldFromJson(const nlohmann::json& j, bool& out, const std::string& where);
void fieldFromJson(const nlohmann::json& j, TDate& out, const std::string& where);
template <class T>
void fieldFromJson(const nlohmann::json& j, std::vector<T>& out, const std::string& where) {
  if (!j.is_array()) throw std::invalid_argument(where + " alanı dizi olmalı.");
  std::vector<T> items;
  items.reserve(j.size());
  for (const auto& item : j) items.push_back(objectFromJson<T>(item));
  out = std::move(items);
}

// Checks {"type": typeName, member: <array or object>} and returns the member.
const nlohmann::json& checkEnvelope(const nlohmann::json& j, std::string_view typeName, const char* member,
                                    bool memberIsArray);

}  // namespace detail

template <class T>
nlohmann::json objectToJson(const T& object) {
  if constexpr (TransferListType<T>) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : object) items.push_back(objectToJson(item));
    return {{"type", std::string(TransferListName<T>::value)}, {"items", std::move(items)}};
  } else {
    static_assert(TransferObjectType<T>, "not a transfer object");
    nlohmann::json fields = nlohmann::json::object();
    T::forEachField(object, [&fields](const char* name, const auto& value) {
      fields[name] = detail::fieldToJson(value);
    });
    return {{"type", std::string(T::kTypeName)}, {"fields", std::move(fields)}};
  }
}

template <class T>
T objectFromJson(const nlohmann::json& j) {
  if constexpr (TransferListType<T>) {
    const auto& items = detail::checkEnvelope(j, TransferListName<T>::value, "items", true);
    T list;
    list.reserve(items.size());
    for (const auto& item : items) list.push_back(objectFromJson<typename T::value_type>(item));
    return list;
  } else {
    static_assert(TransferObjectType<T>, "not a transfer object");
    const auto& fields = detail::checkEnvelope(j, T::kTypeName, "fields", false);
    T object;
    T::forEachField(object, [&fields](const char* name, auto& value) {
      const auto it = fields.find(name);
      if (it != fields.end()) detail::fieldFromJson(*it, value, std::string(T::kTypeName) + "." + name);
    });
    return object;
  }
}

}  // namespace korvena
