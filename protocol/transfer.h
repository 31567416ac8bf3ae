// Building blocks of the transfer objects: plain data classes with a private F
// field per property, a getter named as the property, a setter Set<Property>
// that only assigns, Kopyala (copy every field) and field-wise equality.
//
// A class is declared from one field list, X(type, Property, default), so that
// the class, its copy and its JSON form (fields under their F names) never drift.
#pragma once

#include <string>
#include <string_view>

namespace korvena {

// A date-only value, days since 1899-12-30 (see value.h).
struct TDate {
  double days = 0;
  bool operator==(const TDate&) const = default;
};

// The wire type name ("unit.Class") of a list of transfer objects; each list
// type names itself there with `static constexpr std::string_view value`.
template <class List>
struct TransferListName {};

}  // namespace korvena

#define KORVENA_TO_FIELD_(type, name, def) type F##name = def;
#define KORVENA_TO_ACCESS_(type, name, def)                      \
  const type& name() const { return F##name; }                   \
  void Set##name(const type& value) { F##name = value; }
#define KORVENA_TO_COPY_(type, name, def) F##name = source.F##name;
#define KORVENA_TO_VISIT_(type, name, def) visit("F" #name, obj.F##name);

// Declares class Name (unit Unit) from the field list FIELDS.
#define KORVENA_TRANSFER_OBJECT(Unit, Name, FIELDS)                                  \
  class Name {                                                                       \
   public:                                                                           \
    static constexpr std::string_view kTypeName = #Unit "." #Name;                   \
    FIELDS(KORVENA_TO_ACCESS_)                                                       \
    void Kopyala(const Name& source) { FIELDS(KORVENA_TO_COPY_) }                    \
    bool operator==(const Name&) const = default;                                    \
    /* Calls visit("F<Property>", field) for every field in declaration order. */    \
    template <class Obj, class Visit>                                                \
    static void forEachField(Obj& obj, Visit&& visit) { FIELDS(KORVENA_TO_VISIT_) }  \
                                                                                     \
   private:                                                                          \
    FIELDS(KORVENA_TO_FIELD_)                                                        \
  };
