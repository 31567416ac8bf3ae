/*
 * Defines the field model of every integration kind and turns one raw row of text into typed
 * cells. makeKinds builds the table of kinds, kinds() caches it, and allKinds, kindDef,
 * kindByName, fieldIndex and describeModel all read that one table, so a field added there is
 * matched by header name, validated and documented at once. parseRow walks a kind's fields in
 * their order, normalises each given text with the parsers here (decimal numbers, dates, times,
 * flags, cross-reference lists) and collects every fault rather than stopping at the first. It
 * then applies the rules that span several fields. fieldKey is the single normalisation used for
 * header names, operation words, flag words and cross-reference kinds.
 */
#include "orderserver/integration/model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korvena::server::integration {

namespace {

// Upper bound of every money field. It is compared with the lira value after parsing, so
// 999999999,99 passes and 1000000000 is refused as too large.
constexpr double kMaxLira = 999999999.99;      // money: below a billion lira
// Upper bound of every quantity field. Stock's KALAN also uses its negative as the lower bound, so
// stock on hand may go below zero.
constexpr double kMaxQuantity = 1000000000;    // quantities: below a billion

// A text field whose maxLen parseRow counts in UTF-8 characters, not bytes. `absent` is only the
// wording describeModel prints for a missing column; empty there is printed as "kept".
FieldDef text(const char* name, const char* column, int len, const char* meaning, const char* example,
              const char* absent = "") {
  return {.name = name, .type = Type::Text, .column = column, .maxLen = len, .meaning = meaning, .example = example,
          .absent = absent};
}
// A key part that must not be empty: key and requiredNew are set together, so parseRow refuses the
// row when this cell is blank or absent.
FieldDef keyText(const char* name, const char* column, int len, const char* meaning, const char* example) {
  FieldDef f = text(name, column, len, meaning, example);
  f.key = true;
  f.requiredNew = true;
  return f;
}
// Marks a non-key field as needed on a new row. parseRow itself tests requiredNew only on key
// fields; describeModel prints this as "required for a new row; else kept".
FieldDef required(FieldDef f) {
  f.requiredNew = true;
  return f;
}
// min and max are whole numbers, and parseRow reads the value with scale 0, so "3,5" is refused
// while "3,000" is read as 3.
FieldDef integer(const char* name, const char* column, double min, double max, const char* meaning,
                 const char* example, const char* absent = "") {
  return {.name = name, .type = Type::Int, .column = column, .min = min, .max = max, .meaning = meaning,
          .example = example, .absent = absent};
}
// Money is read with two decimals and kept as whole kurus. min defaults to 0 so negative amounts
// are refused; collections and card payments pass 0.01 so that zero is refused too.
FieldDef money(const char* name, const char* column, const char* meaning, const char* example,
               const char* absent = "", double min = 0) {
  return {.name = name, .type = Type::Money, .column = column, .min = min, .max = kMaxLira, .meaning = meaning,
          .example = example, .absent = absent};
}
// Read with three decimals and kept as a double; max is always kMaxQuantity, min is chosen per
// field.
FieldDef quantity(const char* name, const char* column, double min, const char* meaning, const char* example,
                  const char* absent = "") {
  return {.name = name, .type = Type::Quantity, .column = column, .min = min, .max = kMaxQuantity,
          .meaning = meaning, .example = example, .absent = absent};
}
// Read with two decimals and kept as a double in 0..100, so the default example "12,5" becomes
// 12.5.
FieldDef percent(const char* name, const char* column, const char* meaning, const char* example = "12,5",
                 const char* absent = "") {
  return {.name = name, .type = Type::Percent, .column = column, .min = 0, .max = 100, .meaning = meaning,
          .example = example, .absent = absent};
}
// Any word parseFlag knows is accepted; the cell becomes the integer 0 or 1.
FieldDef flag(const char* name, const char* column, const char* meaning, const char* absent = "") {
  return {.name = name, .type = Type::Flag, .column = column, .min = 0, .max = 1, .meaning = meaning,
          .example = "1", .absent = absent};
}
// Normalised by parseDate to YYYY-MM-DD; no min or max applies.
FieldDef date(const char* name, const char* column, const char* meaning, const char* example = "2026-03-31") {
  return {.name = name, .type = Type::Date, .column = column, .meaning = meaning, .example = example};
}
// Normalised by parseDateTime to YYYY-MM-DDTHH:MM:SS.
FieldDef dateTime(const char* name, const char* column, const char* meaning) {
  return {.name = name, .type = Type::DateTime, .column = column, .meaning = meaning,
          .example = "2026-03-31T14:05:00"};
}
// Kept as given once parseTime accepts it, HH:MM or HH:MM:SS.
FieldDef timeOfDay(const char* name, const char* column, const char* meaning) {
  return {.name = name, .type = Type::Time, .column = column, .meaning = meaning, .example = "14:05"};
}
// A code that names a row of the kind `to`. parseRow checks it exactly like text, with a fixed
// limit of 50 characters.
FieldDef ref(const char* name, const char* column, RefTo to, const char* meaning, const char* example,
             const char* absent = "") {
  return {.name = name, .type = Type::Ref, .column = column, .maxLen = 50, .ref = to, .meaning = meaning,
          .example = example, .absent = absent};
}
// Turns any field into a key part that must be given, such as a reference or a line number.
FieldDef keyOf(FieldDef f) {
  f.key = true;
  f.requiredNew = true;
  return f;
}

// The absent text shared by every AKTIF flag.
const char* kActive = "1 (a row in the batch is active)";

// The push_back order is the order allKinds reports. Each reference points only at an earlier
// kind: staff before accounts and users, accounts before conditions, users before machines,
// movements before invoices, collections and card payments, invoices before invoice lines, cargo
// companies before order states. Reordering these lines changes that load order.
std::vector<KindDef> makeKinds() {
  std::vector<KindDef> k;
  // First, because accounts and users name a representative by SATICIKOD.
  k.push_back({Kind::Staff, "staff", "satici", "Sales representatives", "satici", "SATICINO", "AKTIF", true, true, true,
               {keyText("SATICIKOD", "SATICIKOD", 30, "the representative's code in the back office", "S01"),
                required(text("ADI", "ADI", 100, "name", "AYŞE YILMAZ")),
                text("TELEFON", "TELEFON", 30, "phone", "0212 555 10 10"),
                text("MAIL", "MAIL", 200, "e-mail address", "ayse@toptanci.com.tr"),
                flag("AKTIF", "AKTIF", "1 active, 0 no longer working", kActive)}});
  // Money columns carry a _KURUS suffix because money cells are whole kurus: "15230,75" is stored
  // as 1523075.
  k.push_back({Kind::Accounts, "accounts", "cari", "Customer accounts", "cari", "CARINO", "AKTIF", true, true, true,
               {keyText("CARIKOD", "CARIKOD", 30, "account code in the back office", "120.01.0042"),
                required(text("CARIADI", "CARIADI", 200, "account name (the dealer's firm)", "GÜNEŞ OTO YEDEK PARÇA LTD.")),
                text("YETKILI", "YETKILI", 100, "contact person", "MEHMET GÜNEŞ"),
                text("ADRES1", "ADRES1", 200, "address, first line", "SANAYİ SİT. 4. BLOK NO:12"),
                text("ADRES2", "ADRES2", 200, "address, second line", ""),
                text("ILCE", "ILCE", 50, "district", "İKİTELLİ"), text("IL", "IL", 50, "city", "İSTANBUL"),
                text("ULKE", "ULKE", 50, "country", "TÜRKİYE", "TÜRKİYE on a new account"),
                text("TEL1", "TEL1", 30, "phone", "0212 555 20 20"), text("TEL2", "TEL2", 30, "second phone", ""),
                text("GSM", "GSM", 30, "mobile phone", "0532 555 30 30"), text("FAX1", "FAX1", 30, "fax", ""),
                text("FAX2", "FAX2", 30, "second fax", ""),
                text("EMAIL", "EMAIL", 200, "e-mail address", "siparis@gunesoto.com.tr"),
                text("VERGIDAIRESI", "VERGIDAIRESI", 100, "tax office", "İKİTELLİ"),
                text("VERGINO", "VERGINO", 20, "tax number", "4560012345"),
                text("OZELKOD", "OZELKOD", 50, "special code", "A"),
                text("KOD1", "KOD1", 50, "grouping code 1", ""), text("KOD2", "KOD2", 50, "grouping code 2", ""),
                text("KOD3", "KOD3", 50, "grouping code 3", ""), text("KOD4", "KOD4", 50, "grouping code 4", ""),
                text("KOD5", "KOD5", 50, "grouping code 5", ""),
                text("ANAGRUP", "ANAGRUP", 50, "main group", "BAYİ"),
                text("ALTGRUP", "ALTGRUP", 50, "sub-group", "İSTANBUL AVRUPA"),
                ref("SATICIKOD", "SATICINO", RefTo::Staff, "code of the account's sales representative (staff)", "S01"),
                percent("INDIRIM", "INDIRIM", "general discount shown in the account's details, %", "5"),
                integer("VADE", "VADE", 0, 3650, "payment term, days", "60"),
                integer("VADEKONTROLGUN", "VADEKONTROLGUN", 0, 3650, "days of overdue debt tolerated", "0"),
                integer("VADEKONTROLAY", "VADEKONTROLAY", 0, 120, "months of overdue debt tolerated", "0"),
                money("TLBORC", "TLBORC_KURUS", "debit balance, lira", "15230,75"),
                money("TLALACAK", "TLALACAK_KURUS", "credit balance, lira", "0"),
                flag("AKTIF", "AKTIF", "1 may order, 0 closed", kActive)}});
  // The key is CARIKOD + MARKA + ANAGRUP, so one account may hold one condition per brand and
  // group pair.
  k.push_back({Kind::Conditions, "conditions", "kosul", "Discount conditions of an account", "cari_kosul", "ID", "",
               true, true, false,
               {keyOf(ref("CARIKOD", "CARINO", RefTo::Account, "account code", "120.01.0042")),
                [] {
                  // A key part without requiredNew: parseRow turns an empty or absent MARKA into
                  // an empty string, which is a valid key meaning every brand, not a value to
                  // keep.
                  FieldDef f = text("MARKA", "MARKA", 50, "brand the condition is for; empty: every brand", "BOSCH",
                                    "every brand");
                  f.key = true;
                  return f;
                }(),
                [] {
                  // The same rule as MARKA: an empty ANAGRUP is the every-group key part.
                  FieldDef f = text("ANAGRUP", "ANAGRUP", 50, "stock main group; empty: every group", "FİLTRE",
                                    "every group");
                  f.key = true;
                  return f;
                }(),
                percent("IND1", "IND1", "first discount, %", "10", "0 on a new condition"),
                percent("IND2", "IND2", "second discount on what the first leaves, %", "5", "0 on a new condition"),
                percent("IND3", "IND3", "third discount, %", "0", "0 on a new condition"),
                percent("IND4", "IND4", "fourth discount, %", "0", "0 on a new condition")}});
  // Keyed by sign-in name. The password field accepts only a hash; parseRow refuses anything that
  // does not start with "$argon2id$".
  k.push_back({Kind::Users, "users", "kullanici", "Users (dealers of an account, staff)", "kullanici", "SIRANO",
               "AKTIF", true, true, true,
               {keyText("ADI", "ADI", 50, "sign-in name, in capitals", "GUNESOTO"),
                text("ADSOYAD", "ADSOYAD", 100, "the person's name", "MEHMET GÜNEŞ"),
                required(integer("MUSTERITIPI", "MUSTERITIPI", 1, 4,
                                 "1 staff, 2 staff who may change prices, 3 dealer, 4 dealer (sub-user)", "3")),
                ref("CARIKOD", "CARINO", RefTo::Account,
                    "account code: the dealer's account (required for types 3 and 4); staff: the first account offered",
                    "120.01.0042"),
                ref("SATICIKOD", "SATICINO", RefTo::Staff, "the representative this staff user is", "S01"),
                text("EMAIL", "EMAIL", 200, "e-mail address", "mehmet@gunesoto.com.tr"),
                flag("AKTIF", "AKTIF", "1 may sign in, 0 closed", kActive),
                {.name = "SIFRE_HASH", .type = Type::Hash, .column = "SIFRE_HASH", .maxLen = 255,
                 .meaning = "an Argon2id hash made by the server (never a password in the clear)",
                 .example = "$argon2id$v=19$m=65536,t=2,p=1$...",
                 .absent = "the stored one stays; a new user cannot sign in until given one (user-password, request)"}}});
  // Both fields are key parts, so a row only names a user and computer pair and carries no other
  // data.
  k.push_back({Kind::Machines, "machines", "makine", "Computers registered to a user", "kullanici_makine", "", "",
               true, true, false,
               {keyOf(ref("ADI", "SIRANO", RefTo::User, "the user's sign-in name", "GUNESOTO")),
                keyText("BILGISAYARID", "BILGISAYARID", 100, "the computer's identifier (korvena-machineid)",
                        "4C4C4544-0042-3510-8052-B4C04F4E4D32")}});
  // Stock follows accounts and users but must precede invoice lines, whose KOD refers to it.
  k.push_back({Kind::Stock, "stock", "stok", "Stock items", "stok", "STOKNO", "AKTIF", true, true, true,
               {keyText("KOD", "KOD", 50, "stock code in the back office", "KRV100001"),
                required(text("ADI", "ADI", 200, "description", "YAĞ FİLTRESİ")),
                text("DIGERADI", "DIGERADI", 200, "other (foreign) description", "OIL FILTER"),
                text("FINISHKOD", "FINISHKOD", 50, "the maker's part code (shown as \"Kod\")", "0 986 452 041"),
                text("BARKOD", "BARKOD", 50, "barcode", "4047024000411"),
                integer("BARKODNO", "BARKODNO", 0, 2147483647, "barcode number", "1"),
                text("OEM1", "OEM1", 50, "original part number 1", "15208-65F0A"),
                text("OEM2", "OEM2", 50, "original part number 2", ""),
                text("OEM3", "OEM3", 50, "original part number 3", ""),
                text("OEM4", "OEM4", 50, "original part number 4", ""),
                text("OEMNO", "OEMNO", 50, "original part number shown in lists", "15208-65F0A"),
                text("URETICIKODU", "URETICIKODU", 50, "maker's code without blanks", "0986452041"),
                text("MARKA", "MARKA", 50, "brand", "BOSCH"), text("MODEL", "MODEL", 100, "vehicle model", "NISSAN QASHQAI 1.6"),
                text("ANAGRUP", "ANAGRUP", 50, "main group", "FİLTRE"), text("ALTGRUP", "ALTGRUP", 50, "sub-group", "BİNEK"),
                text("OZELKOD", "OZELKOD", 50, "special code", "A"),
                text("DEPARTMAN", "DEPARTMAN", 50, "department", "YEDEK PARÇA"),
                text("PKOD", "PKOD", 50, "price code", "P1000"), text("DPKOD", "DPKOD", 50, "foreign price code", ""),
                text("BIRIM", "BIRIM", 20, "unit", "ADET", "ADET on a new item"),
                integer("KDV", "KDV", 0, 100, "VAT rate, %", "20", "20 on a new item"),
                required(money("LISTEFIYAT", "LISTEFIYAT_KURUS", "list price without VAT, lira", "185,50")),
                money("KAMPFIYAT", "KAMPFIYAT_KURUS", "campaign price, lira; used while K = 1", "149,90",
                      "0 on a new item"),
                flag("K", "K", "1: on campaign", "0 on a new item"), flag("Y", "Y", "1: new item", "0 on a new item"),
                quantity("KALAN", "KALAN", -kMaxQuantity, "quantity in stock", "40", "0 on a new item"),
                quantity("ALINANSIPARIS", "ALINANSIPARIS", 0, "open customer orders", "5", "0 on a new item"),
                quantity("VERILENSIPARIS", "VERILENSIPARIS", 0, "open orders placed with suppliers", "20",
                         "0 on a new item"),
                integer("DURUM", "DURUM", 0, 5, "availability mark shown as an icon (0..5)", "1", "1 on a new item"),
                flag("AKTIF", "AKTIF", "1 sold, 0 no longer sold (kept for old orders)", kActive),
                text("YERINEKOD", "YERINEKOD", 50,
                     "stock code (KOD) of the item that replaces this one; followed to the end of its chain "
                     "(a loop, or a code no item has, is refused); empty: not replaced",
                     "KRV100010"),
                {.name = "CAPRAZ", .type = Type::CrossRefs, .column = "stok_capraz", .maxLen = 50,
                 .meaning = "cross-reference numbers, any number of `KIND:NUMBER` joined by `;`; KIND is OEM "
                            "(original part number), RAKIP (competitor's number), ESKI (old code), BARKOD "
                            "(another barcode); the search finds the item by each; the list replaces the stored "
                            "one, empty removes them all",
                 .example = "OEM:1K0 615 301;RAKIP:TRW GDB1550;ESKI:KRV099001"}}});
  // Keyed by HAREKETKOD. The invoices, collections and card payments that follow all refer to a
  // movement by this key.
  k.push_back({Kind::Movements, "movements", "hareket", "Account movements (the account statement)", "cari_hareket",
               "IDNO", "", true, true, false,
               {keyText("HAREKETKOD", "HAREKETKOD", 50,
                        "the movement's key in the back office: its document number, with its series when series "
                        "overlap",
                        "FAT-2026-000123"),
                required(ref("CARIKOD", "CARINO", RefTo::Account, "account code", "120.01.0042")),
                required(date("TARIH", "TARIH", "date")), timeOfDay("SAAT", "SAAT", "time"),
                required(text("TURADI", "TURADI", 50, "kind: Satış Faturası, Tahsilat, Tediye, Devir, ...",
                              "Satış Faturası")),
                text("EVRAK", "EVRAK", 50, "document number as shown", "A-000123"),
                money("BORC", "BORC_KURUS", "debit, lira", "1250,00", "0 on a new movement"),
                money("ALACAK", "ALACAK_KURUS", "credit, lira", "0", "0 on a new movement"),
                text("KUR", "KUR", 10, "currency", "TL", "TL on a new movement"),
                quantity("KURTL", "KURTL", 0, "exchange rate to lira", "1", "1 on a new movement"),
                date("VADETARIHI", "VADETARIHI", "due date"),
                ref("SATICIKOD", "SATICINO", RefTo::Staff, "representative code", "S01"),
                text("ACIKLAMA", "ACIKLAMA", 500, "description", "Mart faturası")}});
  // The only key is the movement reference, so a movement has at most one invoice header.
  k.push_back({Kind::Invoices, "invoices", "fatura", "Invoices (the header of an invoice movement)", "fatura", "IDNO",
               "", true, true, false,
               {keyOf(ref("HAREKETKOD", "IDNO", RefTo::Movement, "key of the invoice's account movement",
                          "FAT-2026-000123")),
                required(text("HAREKETTIPI", "HAREKETTIPI", 50, "document kind", "Toptan Satış")),
                integer("VADEGUN", "VADEGUN", 0, 3650, "payment term, days", "60"),
                integer("SUBE_NO", "SUBE_NO", 1, 9999, "branch number", "1", "1 on a new invoice"),
                text("IRSALIYEEVRAKNO", "IRSALIYEEVRAKNO", 50, "delivery note number", "IRS-000555"),
                date("IRSALIYETARIHI", "IRSALIYETARIHI", "delivery note date"),
                text("IRSALIYETIPI", "IRSALIYETIPI", 50, "delivery note kind", "Toptan Satış İrsaliyesi"),
                money("TOPLAM", "TOPLAM_KURUS", "gross total, lira", "1200,00"),
                money("TOPLAMINDIRIM", "TOPLAMINDIRIM_KURUS", "discount total, lira", "158,33"),
                money("TOPLAMMASRAF", "TOPLAMMASRAF_KURUS", "expenses, lira", "0"),
                money("MATRAH", "MATRAH_KURUS", "VAT base, lira", "1041,67"),
                money("KDVTUTAR", "KDVTUTAR_KURUS", "VAT, lira", "208,33"),
                money("KDVDAHIL", "KDVDAHIL_KURUS", "total with VAT, lira", "1250,00")}});
  // The examples agree with each other: TUTAR 742,00 = 185,50 × 4; a 10% discount gives 74,20;
  // NETTUTAR 667,80 = 742,00 − 74,20; NETBIRIMFIYAT 166,95 = 667,80 / 4; VERGI 133,56 = 20% of
  // 667,80. parseRow checks each value only against its own range, not against these sums.
  k.push_back({Kind::InvoiceLines, "invoice-lines", "fatura-satir", "Invoice lines", "fatura_satir", "SIRANO", "", true,
               true, false,
               {keyOf(ref("HAREKETKOD", "IDNO", RefTo::Invoice, "key of the invoice's account movement",
                          "FAT-2026-000123")),
                keyOf(integer("SIRA", "SIRA", 1, 100000, "line number within the invoice", "1")),
                ref("KOD", "STOKNO", RefTo::Stock, "stock code (empty: a line without a stock item)", "KRV100001"),
                text("BARKOD", "BARKOD", 50, "barcode", "4047024000411"), text("OEMNO", "OEMNO", 50, "OEM number", ""),
                required(text("STOKADI", "STOKADI", 200, "description as invoiced", "YAĞ FİLTRESİ")),
                text("FINISHKOD", "FINISHKOD", 50, "maker's code", "0 986 452 041"),
                text("MARKA", "MARKA", 50, "brand", "BOSCH"), text("MODEL", "MODEL", 100, "model", ""),
                text("ANAGRUP", "ANAGRUP", 50, "main group", "FİLTRE"), text("OZELKOD", "OZELKOD", 50, "special code", ""),
                text("BIRIM", "BIRIM", 20, "unit", "ADET", "ADET on a new line"),
                required(quantity("MIKTAR", "MIKTAR", 0.001, "quantity", "4")),
                required(money("BIRIMFIYAT", "BIRIMFIYAT_KURUS", "unit price, lira", "185,50")),
                percent("INDIRIM1", "INDIRIM1", "discount 1, %"), percent("INDIRIM2", "INDIRIM2", "discount 2, %"),
                percent("INDIRIM3", "INDIRIM3", "discount 3, %"), percent("INDIRIM4", "INDIRIM4", "discount 4, %"),
                quantity("MASRAF1", "MASRAF1", 0, "expense 1", "0"), quantity("MASRAF2", "MASRAF2", 0, "expense 2", "0"),
                required(integer("KDV", "KDV", 0, 100, "VAT rate, %", "20")),
                required(money("TUTAR", "TUTAR_KURUS", "unit price x quantity, lira", "742,00")),
                required(money("TOPLAMINDIRIM", "TOPLAMINDIRIM_KURUS", "discount, lira", "74,20")),
                money("TOPLAMMASRAF", "TOPLAMMASRAF_KURUS", "expenses, lira", "0"),
                required(money("NETBIRIMFIYAT", "NETBIRIMFIYAT_KURUS", "net unit price, lira", "166,95")),
                required(money("NETTUTAR", "NETTUTAR_KURUS", "net amount, lira", "667,80")),
                required(money("VERGI", "VERGI_KURUS", "VAT, lira", "133,56")), timeOfDay("SAAT", "SAAT", "time"),
                text("SATIRACIKLAMASI", "SATIRACIKLAMASI", 500, "line note", "")}});
  // TUTAR passes 0.01 as min, so a zero collection line is refused.
  k.push_back({Kind::Collections, "collections", "tahsilat", "Collections (the lines of a collection movement)",
               "tahsilat", "SIRANO", "", true, true, false,
               {keyOf(ref("HAREKETKOD", "IDNO", RefTo::Movement, "key of the collection's account movement",
                          "THS-2026-000045")),
                keyOf(integer("SIRA", "SIRA", 1, 100000, "line number within the collection", "1")),
                required(date("TARIH", "TARIH", "date")), timeOfDay("SAAT", "SAAT", "time"),
                required(text("TURU", "TURU", 30, "Nakit, Kredi Kartı, Çek, Senet, Havale", "Çek")),
                text("CINS", "CINS", 50, "Sanal POS, Müşteri Çeki, Banka Havalesi, ...", "Müşteri Çeki"),
                date("VADE", "VADE", "due date of a cheque or note"),
                required(money("TUTAR", "TUTAR_KURUS", "amount, lira (above 0)", "5000,00", "", 0.01)),
                text("ACIKLAMA", "ACIKLAMA", 500, "description", ""), text("EVRAKNO", "EVRAKNO", 50, "document number", ""),
                text("REF", "REF", 50, "reference (cheque number, ...)", "CK-778812"),
                text("KUR", "KUR", 10, "currency", "TL", "TL on a new line"),
                quantity("KURTL", "KURTL", 0, "exchange rate to lira", "1", "1 on a new line"),
                money("DOVIZTUTAR", "DOVIZTUTAR_KURUS", "amount in the currency", "0")}});
  // KARTNO allows 19 characters; parseRow additionally requires the masked shape checked by
  // maskedCard.
  k.push_back({Kind::CardPayments, "card-payments", "sanalpos", "Card payment receipts (virtual POS)",
               "sanalpos_odeme", "SIRANO", "", true, true, false,
               {keyOf(ref("HAREKETKOD", "IDNO", RefTo::Movement, "key of the payment's account movement",
                          "SPOS-2026-000017")),
                required(ref("CARIKOD", "CARINO", RefTo::Account, "account code", "120.01.0042")),
                required(dateTime("TARIH", "TARIH", "date and time of the payment")),
                text("KARTSAHIBI", "KARTSAHIBI", 100, "card holder", "MEHMET GÜNEŞ"),
                text("KARTNO", "KARTNO", 19, "card number masked: first six and last four digits, * between",
                     "454360******1234"),
                text("BANKA", "BANKA", 100, "bank", "ÖRNEK BANK"),
                integer("TAKSIT", "TAKSIT", 1, 36, "instalments", "1", "1 on a new receipt"),
                required(money("TUTAR", "TUTAR_KURUS", "amount, lira (above 0)", "2500,00", "", 0.01)),
                text("ONAYKODU", "ONAYKODU", 50, "approval code", "123456"),
                text("REFNO", "REFNO", 50, "reference number", "RF0001")}});
  // DISKYOLU is further checked by parseRow to be a relative path without "..".
  k.push_back({Kind::Documents, "documents", "belge", "Documents published to the dealers (files on the server)",
               "belge", "SIRANO", "AKTIF", true, true, true,
               {keyText("BELGEKOD", "BELGEKOD", 50, "the document's code in the back office", "KATALOG-2026"),
                required(text("ACIKLAMA", "ACIKLAMA", 200, "title shown to the dealers", "2026 Fiyat Listesi")),
                required(text("DOSYAYOL", "DOSYAYOL", 200, "file name offered (its extension gives the kind)",
                              "fiyat-listesi-2026.pdf")),
                required(text("DISKYOLU", "DISKYOLU", 500, "the file's path inside the server's documents folder",
                              "listeler/fiyat-listesi-2026.pdf")),
                required(dateTime("TARIH", "TARIH", "publication date")),
                integer("SIRA", "SIRA", 0, 1000000, "order in the list", "0", "0 on a new document"),
                flag("AKTIF", "AKTIF", "1 shown, 0 withdrawn", kActive)}});
  // KARGOTURU refers to a cargo type by its name rather than by a code.
  k.push_back({Kind::CargoCompanies, "cargo", "kargo", "Cargo companies", "kargo_firma", "SIRANO", "", true, false,
               false,
               {keyText("KOD", "KOD", 30, "the cargo company's code in the back office", "ARAS"),
                required(ref("KARGOTURU", "KARGOID", RefTo::CargoType, "cargo type by its name (KargoVer)",
                             "Anlaşmalı Kargo")),
                required(text("ADI", "ADI", 100, "name", "ARAS KARGO")),
                text("UYARI", "UYARI", 500, "warning shown when chosen", "Teslimat 2 iş günü"),
                integer("SIRA", "SIRA", 0, 1000000, "order in the list", "0", "0 on a new company")}});
  k.push_back({Kind::OrderStates, "order-states", "siparis-durum", "Order states and the seller's notes", "siparis",
               "IDNO", "", false, false, false,
               {[] {
                  // The upper bound is 2^53 − 1, the largest integer a double holds exactly, so
                  // the double range check in parseRow compares order numbers without rounding.
                  FieldDef f = integer("SIPARISNO", "IDNO", 1, 9007199254740991.0, "order number (from the order feed)",
                                       "1042");
                  f.key = true;
                  f.requiredNew = true;
                  return f;
                }(),
                integer("DURUM", "DURUM", 1, 6,
                        "1 Alındı, 2 Görüldü, 3 Onaylandı, 4 Parçalı Hazırlandı, 5 Hazırlandı, 6 Sevk Edildi", "3"),
                text("ALANNOTU", "ALANNOTU", 4000, "the seller's message to the customer", "Yarın sevk edilecek"),
                text("SATICINOTU", "SATICINOTU", 4000, "the representative's note", ""),
                ref("KARGOFIRMA", "KARGOFIRMAID", RefTo::CargoCompany, "the cargo company that carries it (its KOD)",
                    "ARAS"),
                text("KARGOTAKIPNO", "KARGOTAKIPNO", 100, "the cargo's tracking number", "1234567890")}});
  // Keyed by SIPARISNO + SIRA. Both quantities are checked only against 0..1000000000; the bound
  // against the ordered quantity named in KALAN's meaning is not tested by parseRow.
  k.push_back({Kind::OrderLines, "order-lines", "siparis-satir", "Delivered and backordered quantities of order lines",
               "siparis_satir", "SIRANO", "", false, false, false,
               {[] {
                  FieldDef f = integer("SIPARISNO", "IDNO", 1, 9007199254740991.0, "order number", "1042");
                  f.key = true;
                  f.requiredNew = true;
                  return f;
                }(),
                keyOf(integer("SIRA", "SIRA", 1, 100000, "line number within the order (from the order feed)", "1")),
                integer("TESLIMEDILEN", "TESLIMEDILEN", 0, 1000000000, "quantity delivered", "3"),
                integer("KALAN", "KALAN", 0, 1000000000,
                        "quantity still open (backordered); 0 closes the line; with TESLIMEDILEN at most the ordered "
                        "quantity",
                        "1")}});
  return k;
}

// Built once on the first call, and C++ guarantees the static is initialised once even when
// threads race. Every kind lookup scans this vector.
const std::vector<KindDef>& kinds() {
  static const std::vector<KindDef> all = makeKinds();
  return all;
}

// Strips only space, tab, CR and LF from both ends; any other character, including a non-ASCII
// space, stays.
std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return std::string(s.substr(a, b - a));
}

// Characters of valid UTF-8 text; -1 when it is not valid UTF-8.
long utf8Length(std::string_view s) {
  long n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. A stray continuation byte or a byte of 0xF8 and above gives 0, which makes
    // the text invalid.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off at the end of the text is invalid too.
    if (len == 0 || i + len > s.size()) return -1;
    for (int j = 1; j < len; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return -1;
    i += len;
    ++n;
  }
  return n;
}

// Whole numbers below 10^15 print without decimals, others with two decimals and a comma: 100
// gives "100", 999999999.99 gives "999999999,99". Used in the Turkish messages and in
// describeModel.
std::string numberText(double v) {
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  return buf;
}

// A decimal text as a whole number of 10^-scale units: "1.234,56" and "1234.56"
// with scale 2 both give 123456. Nothing when it is not a number, has more
// decimals than `scale` (other than trailing zeros) or is too large.
struct Decimal {
  // The value in units of 10^-scale, e.g. kurus for scale 2.
  std::int64_t units = 0;
  // A Turkish message when the text was refused; null on success.
  const char* fault = nullptr;
};
Decimal parseDecimal(std::string_view s, int scale) {
  std::string t;
  // Spaces and apostrophes are dropped first, so "1 234,5" and "1'234.5" read as grouped digits.
  for (char c : s)
    if (c != ' ' && c != '\'') t += c;
  if (t.empty()) return {0, "Sayı değil."};
  bool negative = false;
  std::size_t at = 0;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    at = 1;
  }
  // Choosing the decimal mark: when both marks occur, the later one is decimal; when only one kind
  // occurs once, it is decimal; when it repeats, it only groups. So "1.000" reads as one and
  // "1,234,567" as 1234567.
  const auto lastDot = t.rfind('.'), lastComma = t.rfind(',');
  char decimal = 0;
  if (lastDot != std::string::npos && lastComma != std::string::npos) {
    decimal = lastDot > lastComma ? '.' : ',';
  } else if (lastComma != std::string::npos) {
    decimal = t.find(',') == lastComma ? ',' : 0;  // "1,234,567": thousands
  } else if (lastDot != std::string::npos) {
    decimal = t.find('.') == lastDot ? '.' : 0;
  }
  std::string whole, fraction;
  bool inFraction = false;
  // Digits go to the whole or fractional part. The non-decimal mark is skipped only before the
  // decimal mark; any other character, including a second decimal mark or a sign after the first
  // character, refuses the text.
  for (std::size_t i = at; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      (inFraction ? fraction : whole) += c;
    } else if (c == decimal && !inFraction) {
      inFraction = true;
    } else if ((c == '.' || c == ',') && c != decimal && !inFraction) {
      continue;  // thousands separator
    } else {
      return {0, "Sayı değil."};
    }
  }
  // A sign or marks with no digits, such as "-" or ",", are refused.
  if (whole.empty() && fraction.empty()) return {0, "Sayı değil."};
  while (!fraction.empty() && static_cast<int>(fraction.size()) > scale && fraction.back() == '0') fraction.pop_back();
  if (static_cast<int>(fraction.size()) > scale) return {0, scale == 0 ? "Tam sayı olmalıdır." : scale == 2 ? "En fazla 2 ondalık basamak olabilir." : "En fazla 3 ondalık basamak olabilir."};
  // Pads the fraction to the scale: "12,5" at scale 2 gives the digits "1250", i.e. 1250 units.
  fraction.resize(scale, '0');
  std::string digits = whole + fraction;
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  // At most 17 significant digits, well within int64's 19, so from_chars below cannot overflow;
  // with scale 2 this still allows about 10^15 lira before the field's range check.
  if (digits.size() > 17) return {0, "Sayı çok büyük."};
  std::int64_t v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return {negative ? -v : v, nullptr};
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12; parseDate tests the month before it calls this.
  return m == 2 && leapYear(y) ? 29 : d[m - 1];
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
// Yields 0 when nothing parses; callers test allDigits first.
int toInt(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// A date as YYYY-MM-DD; empty when the text is not one.
std::string parseDate(std::string_view s) {
  int y = 0, m = 0, d = 0;
  // The ISO form: exactly ten characters, digits in the fixed places.
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && allDigits(s.substr(0, 4)) && allDigits(s.substr(5, 2)) &&
      allDigits(s.substr(8, 2))) {
    y = toInt(s.substr(0, 4));
    m = toInt(s.substr(5, 2));
    d = toInt(s.substr(8, 2));
  } else if (const auto p1 = s.find_first_of("./"); p1 != std::string_view::npos && p1 <= 2) {
    const char sep = s[p1];
    const auto p2 = s.find(sep, p1 + 1);
    if (p2 == std::string_view::npos) return {};
    const auto dd = s.substr(0, p1), mm = s.substr(p1 + 1, p2 - p1 - 1), yy = s.substr(p2 + 1);
    if (!allDigits(dd) || !allDigits(mm) || yy.size() != 4 || !allDigits(yy) || mm.size() > 2) return {};
    d = toInt(dd);
    m = toInt(mm);
    y = toInt(yy);
  } else if (allDigits(s) && s.size() <= 7) {
    // A spreadsheet's date number: days since 1899-12-30.
    long serial = toInt(s);
    // Serials outside 1..2958465 are refused; seven digits also keep toInt inside int.
    if (serial < 1 || serial > 2958465) return {};
    // 25569 is the serial of 1970-01-01, and 719468 moves to the algorithm's day zero. Trace for
    // 25569: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, year
    // 1970.
    long z = serial - 25569 + 719468;  // days since 1970-01-01, then the civil-from-days algorithm
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  } else {
    return {};
  }
  // Every branch ends in this check. The month is tested before daysIn runs, so 29.02.2025 is
  // refused and 29.02.2024 accepted; years outside 1900..2200 are refused.
  if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return {};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// HH:MM or HH:MM:SS; empty when not a time of day.
std::string parseTime(std::string_view s) {
  // Hours and minutes need two digits each, so "9:05" is refused and "09:05" passes.
  if ((s.size() != 5 && s.size() != 8) || s[2] != ':' || (s.size() == 8 && s[5] != ':')) return {};
  if (!allDigits(s.substr(0, 2)) || !allDigits(s.substr(3, 2)) || (s.size() == 8 && !allDigits(s.substr(6, 2))))
    return {};
  if (toInt(s.substr(0, 2)) > 23 || toInt(s.substr(3, 2)) > 59 || (s.size() == 8 && toInt(s.substr(6, 2)) > 59))
    return {};
  return std::string(s);
}

// Date and time may be joined by 'T' or a space. A bare date gets midnight and HH:MM gets ":00",
// so "31.03.2026 14:05" becomes "2026-03-31T14:05:00".
std::string parseDateTime(std::string_view s) {
  const auto split = s.find_first_of("T ");
  const std::string d = parseDate(split == std::string_view::npos ? s : s.substr(0, split));
  if (d.empty()) return {};
  if (split == std::string_view::npos) return d + "T00:00:00";
  std::string t = parseTime(s.substr(split + 1));
  if (t.empty()) return {};
  if (t.size() == 5) t += ":00";
  return d + "T" + t;
}

std::optional<std::int64_t> parseFlag(const std::string& s) {
  // Read through fieldKey, so case and Turkish letters do not matter: "evet", "Hayır" and " e "
  // are all accepted. Any other word yields nothing and parseRow refuses it.
  const std::string k = fieldKey(s);
  if (k == "1" || k == "E" || k == "EVET" || k == "TRUE" || k == "X") return 1;
  if (k == "0" || k == "H" || k == "HAYIR" || k == "FALSE") return 0;
  return std::nullopt;
}

// 12 to 19 characters: six digits, then stars, then four digits. "454360******1234" has 16
// characters, so 16 − 10 = 6 stars; a 12-character number has two.
bool maskedCard(const std::string& s) {
  if (s.size() < 12 || s.size() > 19) return false;
  const std::size_t stars = s.size() - 10;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool middle = i >= 6 && i < 6 + stars;
    if (middle ? s[i] != '*' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The range phrase of a field's own min and max, e.g. "0 ile 100 arasında" for a percent.
std::string rangeText(const FieldDef& f) {
  return numberText(f.min) + " ile " + numberText(f.max) + " arasında";
}

}  // namespace

const std::vector<Kind>& allKinds() {
  // Copies the kinds in makeKinds order, built once.
  static const std::vector<Kind> all = [] {
    std::vector<Kind> v;
    for (const KindDef& d : kinds()) v.push_back(d.kind);
    return v;
  }();
  return all;
}

// A linear scan; a Kind value with no entry in makeKinds throws std::logic_error.
const KindDef& kindDef(Kind kind) {
  for (const KindDef& d : kinds())
    if (d.kind == kind) return d;
  throw std::logic_error("unknown kind");
}

std::string_view kindName(Kind kind) { return kindDef(kind).name; }

std::optional<Kind> kindByName(std::string_view name) {
  std::string n;
  // Lower-cases ASCII only and turns '_' into '-', so "INVOICE_LINES" matches "invoice-lines" and
  // "fatura_satir" matches "fatura-satir". Non-ASCII letters are compared as given.
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c == '_' ? '-' : c);
  for (const KindDef& d : kinds())
    if (n == d.name || n == d.turkish) return d.kind;
  return std::nullopt;
}

std::string_view outcomeName(Outcome o) {
  // Every Outcome has a case; the final empty return is reached only for a value outside the enum.
  switch (o) {
    case Outcome::New: return "yeni";
    case Outcome::Changed: return "değişti";
    case Outcome::Unchanged: return "aynı";
    case Outcome::Deactivated: return "pasif yapıldı";
    case Outcome::Deleted: return "silindi";
    case Outcome::Refused: return "reddedildi";
  }
  return "";
}

// Normalises a header name: trims it, drops ASCII spaces, upper-cases ASCII letters and folds
// twelve Turkish letters to ASCII capitals, so "Satıcı Kod" becomes "SATICIKOD". Other non-ASCII
// bytes are copied as they are.
std::string fieldKey(std::string_view name) {
  const std::string s = trim(name);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == ' ') continue;
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      continue;
    }
    // Each entry is a two-byte UTF-8 letter; on a match, i moves past its second byte.
    static const std::array<std::pair<const char*, char>, 12> kFold{{{"İ", 'I'}, {"ı", 'I'}, {"Ş", 'S'}, {"ş", 'S'},
                                                                      {"Ğ", 'G'}, {"ğ", 'G'}, {"Ü", 'U'}, {"ü", 'U'},
                                                                      {"Ö", 'O'}, {"ö", 'O'}, {"Ç", 'C'}, {"ç", 'C'}}};
    bool folded = false;
    for (const auto& [from, to] : kFold) {
      const std::size_t n = std::strlen(from);
      if (s.compare(i, n, from) == 0) {
        out += to;
        i += n - 1;
        folded = true;
        break;
      }
    }
    // Bytes of letters not in the table are copied one at a time, one byte per loop turn.
    if (!folded) out += static_cast<char>(c);
  }
  return out;
}

// -2 for the operation column, -1 for an unknown column, otherwise the field's index. Names are
// compared after fieldKey, and the first field with that name wins.
int fieldIndex(const KindDef& def, std::string_view name) {
  const std::string k = fieldKey(name);
  if (k == kOperationField) return -2;
  for (std::size_t i = 0; i < def.fields.size(); ++i)
    if (k == def.fields[i].name) return static_cast<int>(i);
  return -1;
}

namespace {

// A cap on entries counted after duplicates are dropped.
constexpr std::size_t kMaxCrossRefs = 200;

// The canonical form of a cross-reference list (see crossRefEntries); `why`
// says what is wrong with it (in Turkish) when it cannot be read.
std::string crossRefList(std::string_view text, int maxLen, std::string& why) {
  std::vector<std::pair<int, std::string>> entries;
  std::size_t at = 0;
  // `<=` runs one more turn after a trailing separator; that empty entry is skipped. An empty text
  // gives an empty list, which parseRow stores so that every stored number is removed.
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(";\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string entry = trim(text.substr(at, end - at));
    at = end + 1;
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    // The kind is folded by fieldKey, so "oem:" and " Rakip :" are accepted. An entry without a
    // colon gets no rank and refuses the whole list.
    const std::string kind = colon == std::string::npos ? std::string() : fieldKey(entry.substr(0, colon));
    const std::string number = colon == std::string::npos ? std::string() : trim(entry.substr(colon + 1));
    int rank = -1;
    // rank is the kind's position in kCrossRefKinds; it orders the canonical list and supplies the
    // spelling written out.
    for (int k = 0; k < static_cast<int>(std::size(kCrossRefKinds)); ++k)
      if (kind == kCrossRefKinds[k]) rank = k;
    if (rank < 0 || number.empty()) {
      why = "Çapraz numara TÜR:NUMARA biçiminde olmalıdır (TÜR: OEM, RAKIP, ESKI ya da BARKOD): \"" + entry + "\".";
      return {};
    }
    const long n = utf8Length(number);
    if (n < 0) {
      why = "Geçersiz karakter kodlaması.";
      return {};
    }
    if (n > maxLen) {
      why = "Bir çapraz numara en fazla " + std::to_string(maxLen) + " karakter olabilir: \"" + number + "\".";
      return {};
    }
    // Any control character, tab included, refuses the number; this is stricter than plain text
    // fields.
    for (char c : number)
      if (static_cast<unsigned char>(c) < 0x20 || c == ';') {
        why = "Metinde denetim karakteri olamaz.";
        return {};
      }
    entries.emplace_back(rank, number);
  }
  // Sorted by rank, then by number, and exact duplicates removed: "OEM:B;oem:A;OEM:A" becomes
  // "OEM:A;OEM:B". Equal lists in any order thus give the same canonical text.
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  // Tested after duplicates are removed, so repeated numbers do not count toward the cap.
  if (entries.size() > kMaxCrossRefs) {
    why = "Bir stokta en fazla " + std::to_string(kMaxCrossRefs) + " çapraz numara olabilir.";
    return {};
  }
  std::string out;
  for (const auto& [rank, number] : entries) {
    if (!out.empty()) out += ';';
    out += std::string(kCrossRefKinds[rank]) + ":" + number;
  }
  return out;
}

}  // namespace

// Reverses crossRefList's output. Each entry splits at its first colon, so a number may itself
// contain ':'; an entry without a colon is skipped, and an empty text gives no pairs.
std::vector<std::pair<std::string, std::string>> crossRefEntries(std::string_view canonical) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at < canonical.size()) {
    std::size_t end = canonical.find(';', at);
    if (end == std::string_view::npos) end = canonical.size();
    const std::string_view entry = canonical.substr(at, end - at);
    const std::size_t colon = entry.find(':');
    if (colon != std::string_view::npos)
      out.emplace_back(std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1)));
    at = end + 1;
  }
  return out;
}

// Starts from the reading faults already in raw and one Cell per field, left as Cell{} when not
// given, so a field not given keeps its stored value or gets its default.
ParsedRow parseRow(const KindDef& def, const RawRow& raw) {
  ParsedRow out;
  out.row = raw.row;
  out.problems = raw.problems;
  out.cells.assign(def.fields.size(), Cell{});
  // The operation word is folded, so "sil" and "Sil" mean delete; kinds whose delete flag is off
  // get a fault. Empty or KAYDET means save, and any other word is a fault; the fields are still
  // checked either way.
  const std::string op = fieldKey(raw.op);
  if (op == "SIL") {
    out.remove = true;
    if (!def.deleteAllowed) out.problems.push_back({kOperationField, raw.op, "Bu tür silinemez."});
  } else if (!op.empty() && op != "KAYDET") {
    out.problems.push_back({kOperationField, raw.op, "İşlem boş, KAYDET ya da SIL olmalıdır."});
  }
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    // A value missing from the end of raw.values counts as an absent column.
    const std::optional<std::string>& given = i < raw.values.size() ? raw.values[i] : std::nullopt;
    const std::string v = given ? trim(*given) : std::string();
    // A fault records the value as given, untrimmed, or "" when the column is absent.
    auto fault = [&](std::string reason) { out.problems.push_back({f.name, given ? *given : "", std::move(reason)}); };
    // Key parts are joined with " / " in field order; a condition with an empty ANAGRUP gets the
    // key "120.01.0042 / BOSCH / ".
    if (f.key) {
      if (!out.key.empty()) out.key += " / ";
      out.key += v;
      // A required key part that is empty or absent is refused; the loop goes on so later fields
      // are still checked.
      if (v.empty() && f.requiredNew) {
        fault("Anahtar alan boş olamaz.");
        continue;
      }
      // An optional key part is stored as an empty string even when its column is absent, so it
      // means "every", never "keep".
      if (v.empty()) {
        out.cells[i] = std::string();  // an empty part of a key ("every brand")
        continue;
      }
    }
    if (!given) continue;
    // An empty cell: a text (or a list) is cleared; any other field counts as not given.
    if (v.empty()) {
      // Only text and cross-reference cells can be cleared by an empty cell; an empty number,
      // flag, date or reference leaves the stored value.
      if (f.type == Type::Text || f.type == Type::CrossRefs) out.cells[i] = std::string();
      continue;
    }
    // A delete needs only the key, so its other values are not validated at all.
    if (out.remove && !f.key) continue;  // a delete needs the key only
    switch (f.type) {
      case Type::Text:
      case Type::Ref: {
        // Text and references share these checks: valid UTF-8, no control characters except tab,
        // CR and LF, and at most maxLen characters.
        const long n = utf8Length(v);
        if (n < 0) {
          fault("Geçersiz karakter kodlaması.");
          break;
        }
        bool control = false;
        for (char c : v)
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') control = true;
        if (control) {
          fault("Metinde denetim karakteri olamaz.");
          break;
        }
        if (n > f.maxLen) {
          fault("En fazla " + std::to_string(f.maxLen) + " karakter olabilir (" + std::to_string(n) + " karakter).");
          break;
        }
        out.cells[i] = v;
        break;
      }
      case Type::CrossRefs: {
        std::string why;
        std::string list = crossRefList(v, f.maxLen, why);
        if (!why.empty()) {
          fault(std::move(why));
          break;
        }
        out.cells[i] = std::move(list);
        break;
      }
      case Type::Hash: {
        bool printable = true;
        for (char c : v)
          if (c <= ' ' || c > '~') printable = false;
        // Accepted only when it starts with "$argon2id$", holds printable ASCII without spaces and
        // fits 255 characters.
        if (v.rfind("$argon2id$", 0) != 0 || !printable || static_cast<int>(v.size()) > f.maxLen) {
          fault("Şifre düz metin olarak alınmaz: yalnızca sunucunun ürettiği Argon2id özeti ($argon2id$...) "
                "verilebilir.");
          break;
        }
        out.cells[i] = v;
        break;
      }
      case Type::Int:
      case Type::Money:
      case Type::Quantity:
      case Type::Percent: {
        // The number of decimals per type: Int 0, Quantity 3, Money and Percent 2.
        const int scale = f.type == Type::Int ? 0 : f.type == Type::Quantity ? 3 : 2;
        const Decimal d = parseDecimal(v, scale);
        if (d.fault) {
          fault(d.fault);
          break;
        }
        // The range is compared in the field's own unit with a 1e-9 margin, so a value exactly at
        // a bound passes despite rounding, e.g. quantity "0,001" against MIKTAR's min 0.001.
        const double value = static_cast<double>(d.units) / std::pow(10.0, scale);
        if (value < f.min - 1e-9 || value > f.max + 1e-9) {
          // The message is picked per case: negative money, then too large for money or for fields
          // whose max is at least a billion, then the plain range phrase.
          if (f.type == Type::Money && value < 0) {
            fault("Tutar eksi olamaz.");
          } else if (value > f.max && (f.type == Type::Money || f.max >= 1e9)) {
            fault("Sayı çok büyük (en fazla " + numberText(f.max) + ").");
          } else {
            fault(rangeText(f) + " olmalıdır.");
          }
          break;
        }
        // Int and Money keep the exact integer units, so "185,50" is stored as 18550 kurus;
        // Quantity and Percent keep the double, so "12,5" is stored as 12.5.
        if (f.type == Type::Int || f.type == Type::Money) {
          out.cells[i] = d.units;
        } else {
          out.cells[i] = value;
        }
        break;
      }
      case Type::Flag: {
        const auto b = parseFlag(v);
        if (!b) {
          fault("1 ya da 0 (E/H) olmalıdır.");
          break;
        }
        out.cells[i] = *b;
        break;
      }
      case Type::Date: {
        const std::string d = parseDate(v);
        if (d.empty()) fault("Tarih YYYY-AA-GG ya da GG.AA.YYYY biçiminde olmalıdır.");
        else out.cells[i] = d;
        break;
      }
      case Type::Time: {
        const std::string t = parseTime(v);
        if (t.empty()) fault("Saat SS:DD ya da SS:DD:ss biçiminde olmalıdır.");
        else out.cells[i] = t;
        break;
      }
      case Type::DateTime: {
        const std::string t = parseDateTime(v);
        if (t.empty()) fault("Tarih ve saat YYYY-AA-GGTSS:DD:ss biçiminde olmalıdır.");
        else out.cells[i] = t;
        break;
      }
    }
  }
  // Rules between fields.
  auto cell = [&](const char* name) -> const Cell* {
    // Finds a cell by exact field name; null when the kind has no such field.
    for (std::size_t i = 0; i < def.fields.size(); ++i)
      if (std::strcmp(def.fields[i].name, name) == 0) return &out.cells[i];
    return nullptr;
  };
  // The check uses only this row: when MUSTERITIPI is given as 3 or 4 and CARIKOD is absent or
  // empty, the row is refused even if the stored user has an account. With no MUSTERITIPI in the
  // row nothing is checked.
  if (!out.remove && def.kind == Kind::Users) {
    const Cell* type = cell("MUSTERITIPI");
    const Cell* account = cell("CARIKOD");
    if (type && std::holds_alternative<std::int64_t>(*type) && std::get<std::int64_t>(*type) >= 3 && account &&
        std::holds_alternative<std::monostate>(*account)) {
      out.problems.push_back({"CARIKOD", "", "Bayi kullanıcısının (tip 3, 4) cari hesabı verilmelidir."});
    }
    const Cell* name = cell("ADI");
    if (name && std::holds_alternative<std::string>(*name)) {
      const std::string& n = std::get<std::string>(*name);
      // The test looks at the ASCII letters a to z only.
      for (char c : n)
        if ((c >= 'a' && c <= 'z')) {
          out.problems.push_back({"ADI", n, "Kullanıcı adı büyük harflerle yazılmalıdır."});
          break;
        }
    }
  }
  if (!out.remove && def.kind == Kind::CardPayments) {
    const Cell* card = cell("KARTNO");
    // Skipped when KARTNO is absent or empty; otherwise the shape must match maskedCard.
    if (card && std::holds_alternative<std::string>(*card) && !std::get<std::string>(*card).empty() &&
        !maskedCard(std::get<std::string>(*card))) {
      out.problems.push_back({"KARTNO", std::get<std::string>(*card),
                              "Kart numarası maskeli olmalıdır: ilk altı ve son dört hane, arası *."});
    }
  }
  if (!out.remove && def.kind == Kind::Documents) {
    const Cell* path = cell("DISKYOLU");
    if (path && std::holds_alternative<std::string>(*path)) {
      const std::string& p = std::get<std::string>(*path);
      // Refused when ".." appears anywhere in the path, even inside a file name, or when it begins
      // with '/'.
      if (p.find("..") != std::string::npos || p.front() == '/') {
        out.problems.push_back({"DISKYOLU", p, "Belgeler klasörünün içinde, göreli bir yol olmalıdır."});
      }
    }
  }
  return out;
}

// Rewrites a number as the shortest fixed-form digits that read back the same, without an
// exponent: "1.5E3" gives "1500", "0.1" stays "0.1". Text that is not wholly a finite number, such
// as one with a leading '+', or whose fixed form does not fit 64 characters, is returned
// unchanged.
std::string spreadsheetNumber(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::string(text);
  char buf[64];
  const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (w.ec != std::errc()) return std::string(text);
  return std::string(buf, w.ptr);
}

// Kurus to lira with a dot and two decimals: 18550 gives "185.50" and -5 gives "-0.05". The digits
// come from the magnitude, so the sign is written once.
std::string liraText(std::int64_t kurus) {
  const bool negative = kurus < 0;
  const std::uint64_t a = negative ? static_cast<std::uint64_t>(-kurus) : static_cast<std::uint64_t>(kurus);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", static_cast<unsigned long long>(a / 100),
                static_cast<unsigned long long>(a % 100));
  return buf;
}

// One Markdown section per kind in kinds() order: a heading with both names, the table and key
// fields, a sentence per kind flag, then one table row per field.
std::string describeModel() {
  auto typeText = [](const FieldDef& f) -> std::string {
    switch (f.type) {
      case Type::Text: return "text ≤ " + std::to_string(f.maxLen);
      case Type::Int: return "integer " + numberText(f.min) + "…" + numberText(f.max);
      case Type::Money: return "lira, 2 decimals, " + numberText(f.min) + "…" + numberText(f.max);
      case Type::Quantity: return "decimal, 3 decimals, " + numberText(f.min) + "…" + numberText(f.max);
      case Type::Percent: return "percent 0…100, 2 decimals";
      case Type::Flag: return "0/1";
      case Type::Date: return "date";
      case Type::Time: return "time";
      case Type::DateTime: return "date and time";
      case Type::Ref: return "code ≤ 50";
      case Type::Hash: return "Argon2id hash";
      case Type::CrossRefs: return "list of `KIND:NUMBER` (number ≤ " + std::to_string(f.maxLen) + ")";
    }
    return "";
  };
  std::string out;
  for (const KindDef& d : kinds()) {
    out += "### " + std::string(d.title) + ": `" + d.name + "` (`" + d.turkish + "`)\n\n";
    out += "Table `" + std::string(d.table) + "`. Key: ";
    bool first = true;
    for (const FieldDef& f : d.fields) {
      if (!f.key) continue;
      // Key fields are joined with " + ", e.g. "`CARIKOD` + `MARKA` + `ANAGRUP`" for conditions.
      out += std::string(first ? "" : " + ") + "`" + f.name + "`";
      first = false;
    }
    out += ". ";
    out += d.insertAllowed ? "" : "Only rows already there are changed. ";
    // A kind with an active column deactivates on SIL by setting AKTIF to 0; one without removes
    // the row.
    out += !d.deleteAllowed ? "No delete. "
           : *d.activeColumn ? "`ISLEM` = `SIL` deactivates (AKTIF = 0). "
                             : "`ISLEM` = `SIL` removes the row. ";
    out += d.snapshotAllowed ? "`--snapshot` deactivates what the file lacks.\n\n" : "No snapshot mode.\n\n";
    out += "| Field | Type | Column | Meaning | Example | Absent |\n|---|---|---|---|---|---|\n";
    for (const FieldDef& f : d.fields) {
      std::string absent = f.absent;
      // The Absent column: a required key prints "required (key)"; an optional key prints "empty:
      // " and its absent text, such as "empty: every brand"; a field needed on new rows prints a
      // fixed phrase; any other field prints its absent text, or "kept" when that is empty.
      if (f.key) absent = f.requiredNew ? "required (key)" : "empty: " + absent;
      else if (f.requiredNew) absent = "required for a new row; else kept";
      else if (absent.empty()) absent = "kept";
      out += "| `" + std::string(f.name) + "` | " + typeText(f) + " | " + f.column + " | " + f.meaning + " | " +
             (*f.example ? "`" + std::string(f.example) + "`" : "") + " | " + absent + " |\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace korvena::server::integration
