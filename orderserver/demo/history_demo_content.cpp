// Demo documents, opening screens, announcements, scrolling text and banner.
// The pictures are our own (orderserver/demo/assets/, embedded); the PDF, PNG
// and CSV documents are made here from the demo stock.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <utility>
#include <vector>

#include "orderserver/demo/demo_assets.h"
#include "orderserver/demo/history_demo_internal.h"
#include "orderserver/reports/pdf_document.h"
#include "orderserver/reports/history_reports.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/content_store.h"

namespace korvena::server::demo {

namespace {

// The PDF and CSV price lists both read up to this many items; the catalogue sheet and the
// campaign list share the smaller limit.
constexpr int kPriceListRows = 5000;
constexpr int kCatalogueRows = 300;

// Copies the text's bytes without a terminator.
Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes toBytes(const unsigned char* data, unsigned int size) { return Bytes(data, data + size); }

std::string money(std::int64_t kurus) { return pdf::formatKurus(kurus); }

std::string priceListPdf(Database& db) {
  std::vector<std::vector<std::string>> rows;
  for (const store::ListedItem& i : store::priceListItems(db, kPriceListRows)) {
    // Cells follow the column order of the table below; the rate is shown with the sign first,
    // e.g. 18 gives "%18".
    rows.push_back({i.kod, i.barkod, i.adi, i.marka, i.birim, "%" + std::to_string(i.kdv), money(i.listeFiyatKurus)});
  }
  pdf::Document doc("Güncel Fiyat Listesi", reports::sellerName(db) + " — Fiyat Listesi");
  doc.heading(reports::sellerName(db));
  doc.subheading("Güncel Fiyat Listesi (KDV hariç liste fiyatları, TL)");
  doc.paragraph("Fiyatlar bayi iskontoları uygulanmadan önceki liste fiyatlarıdır. Güncel net fiyatlarınızı "
                "B2B programındaki stok listelerinden görebilirsiniz.", 9);
  // Each column is a header, a number and optionally an alignment; every row must have one cell
  // per column in this order.
  doc.table({{"Kod", 1}, {"Barkod", 1.3}, {"Stok Adı", 3}, {"Marka", 1.2}, {"Birim", 0.6},
             {"KDV", 0.5, pdf::Align::Right}, {"Liste Fiyatı", 1, pdf::Align::Right}},
            rows);
  return doc.finish();
}

std::string catalogueSheetPdf(Database& db) {
  std::vector<std::vector<std::string>> rows;
  // Only items of the "FREN SİSTEMİ" group, up to the catalogue limit.
  for (const store::ListedItem& i : store::groupItems(db, "FREN SİSTEMİ", kCatalogueRows)) {
    rows.push_back({i.oemno, i.finishKod, i.adi, i.marka, i.model, money(i.listeFiyatKurus)});
  }
  pdf::Document doc("Fren Sistemi Katalog Sayfası", reports::sellerName(db) + " — Katalog");
  doc.heading("Fren Sistemi Katalog Sayfası");
  doc.paragraph("Balata, disk ve fren merkezi ürünlerimiz OEM numaraları ile. Siparişlerinizi B2B programından "
                "OEM numarası veya üretici koduyla arayarak verebilirsiniz.", 9);
  doc.table({{"OEM No", 1.3}, {"Finish Kod", 1.1}, {"Ürün", 2.2}, {"Marka", 1}, {"Araç", 2.2},
             {"Liste Fiyatı", 1, pdf::Align::Right}},
            rows);
  return doc.finish();
}

std::string campaignListPdf(Database& db) {
  std::vector<std::vector<std::string>> rows;
  for (const store::ListedItem& i : store::campaignItems(db, kCatalogueRows)) {
    const std::int64_t list = i.listeFiyatKurus, campaign = i.kampanyaFiyatKurus;
    // Integer percentage, truncated: list 10000 and campaign 8000 give 20; list 3000 and campaign
    // 2000 give 33. A list price of 0 or less gives 0.
    const std::int64_t off = list > 0 ? (list - campaign) * 100 / list : 0;
    rows.push_back({i.barkod, i.adi, i.marka, money(list), money(campaign), "%" + std::to_string(off)});
  }
  pdf::Document doc("Kampanyalı Ürünler", reports::sellerName(db) + " — Kampanya");
  doc.heading("Kampanyalı Ürünler");
  doc.paragraph("Kampanya fiyatları net fiyattır; ek iskonto uygulanmaz. Stoklarla sınırlıdır.", 9);
  doc.table({{"Barkod", 1.3}, {"Ürün", 3}, {"Marka", 1.2}, {"Liste Fiyatı", 1, pdf::Align::Right},
             {"Kampanya Fiyatı", 1.1, pdf::Align::Right}, {"İndirim", 0.7, pdf::Align::Right}},
            rows);
  return doc.finish();
}

// A semicolon-separated price list with a byte order mark, as spreadsheet
// programs in Turkish settings open it.
std::string priceListCsv(Database& db) {
  auto field = [](const std::string& s) {
    // Only a field holding ';', '"' or a newline is quoted, with inner quotes doubled: a"b becomes
    // "a""b".
    if (s.find_first_of(";\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  // The header row matches the field order below, and every line ends with CRLF.
  std::string csv = "\xEF\xBB\xBFKod;Barkod;Stok Adı;Marka;Ana Grup;KDV;Liste Fiyatı\r\n";
  for (const store::ListedItem& i : store::priceListItems(db, kPriceListRows)) {
    // The rate and the formatted price are written without going through `field`.
    csv += field(i.kod) + ";" + field(i.barkod) + ";" + field(i.adi) + ";" + field(i.marka) + ";" + field(i.anagrup) +
           ";" + std::to_string(i.kdv) + ";" + money(i.listeFiyatKurus) + "\r\n";
  }
  return csv;
}

// Cairo's PNG writer hands the image over in chunks; each one is appended to the std::string given
// as closure.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A brochure picture drawn with cairo and pango.
std::string brochurePng() {
  constexpr int kWidth = 800, kHeight = 500;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // A vertical gradient, from the first colour at the top to the second at the bottom edge.
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, kHeight);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.05, 0.28, 0.63);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.26, 0.65, 0.96);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  // One layout serves every line; each call sets the font, width, alignment and text again, then
  // draws in white.
  auto text = [&](const char* line, double y, const char* font) {
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // A 720 px wide box starting at x=40 leaves 40 px on each side, and the text is centred in it.
    pango_layout_set_width(layout, (kWidth - 80) * PANGO_SCALE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, line, -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 40, y);
    pango_cairo_show_layout(cr, layout);
  };
  text("YENİ ÜRÜNLER", 60, "DejaVu Sans Bold 40");
  // The '\n' breaks this into two centred lines.
  text("Şanzıman, debriyaj ve süspansiyon grubunda\nyeni gelen parçalar stoklarımızda", 180, "DejaVu Sans 20");
  text("B2B programında \"Yeni Stoklar\" sekmesine bakınız.", 380, "DejaVu Sans 18");
  // Layout and context are released first; the surface itself is kept until the PNG has been
  // written from it.
  g_object_unref(layout);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  return png;
}

// CRLF line ends throughout.
const char* const kConditions =
    "SİPARİŞ VE İADE KOŞULLARI\r\n"
    "\r\n"
    "1. Saat 16:00'ya kadar verilen siparişler aynı gün kargoya teslim edilir.\r\n"
    "2. Hatalı veya hasarlı gelen ürünler için iade talebi 7 gün içinde yapılmalıdır.\r\n"
    "3. İade edilecek ürünler orijinal ambalajında ve kullanılmamış olmalıdır.\r\n"
    "4. Elektrik ve elektronik parçalar montaj sonrası iade alınmaz.\r\n"
    "5. Ödemeler cari hesap vadesine göre yapılır; sanal POS ile 6 taksit imkânı vardır.\r\n";

// Every document gets the same time stamp, kDemoToday followed by "T09:00:00".
void addDocument(Database& db, int sira, const std::string& description, const std::string& name, Bytes content) {
  store::addDocument(db, store::NewDocument{sira, description, name, std::move(content),
                                            std::string(kDemoToday) + "T09:00:00"});
}

}  // namespace

void generateDocuments(Database& db) {
  // Ordering numbers 1 to 7 follow the order of these calls.
  addDocument(db, 1, "Güncel Fiyat Listesi", "fiyat_listesi.pdf", toBytes(priceListPdf(db)));
  addDocument(db, 2, "Fiyat Listesi (Excel için CSV)", "fiyat_listesi.csv", toBytes(priceListCsv(db)));
  addDocument(db, 3, "Fren Sistemi Katalog Sayfası", "fren_katalog_sayfasi.pdf", toBytes(catalogueSheetPdf(db)));
  addDocument(db, 4, "Kampanyalı Ürünler Listesi", "kampanyali_urunler.pdf", toBytes(campaignListPdf(db)));
  // The same campaign picture is also the first opening screen in generateAnnouncements.
  addDocument(db, 5, "Kampanya Afişi", "kampanya_afisi.jpg",
              toBytes(demo_assets::acilis_kampanya_jpg, demo_assets::acilis_kampanya_jpg_len));
  addDocument(db, 6, "Yeni Ürünler Broşürü", "yeni_urunler.png", toBytes(brochurePng()));
  // The text is passed as a std::string, so the first toBytes overload copies its bytes up to the
  // terminator.
  addDocument(db, 7, "Sipariş ve İade Koşulları", "siparis_ve_iade_kosullari.txt", toBytes(kConditions));
}

void generateAnnouncements(Database& db) {
  struct Screen {
    const char* title;
    const char* action;
    const unsigned char* picture;
    unsigned int size;
    // Turned into a bool when the screen is stored; the last field passed there is true for every
    // screen.
    int opening;
  };
  const Screen screens[] = {
      {"Fren Grubunda %20 İndirim", "#KAMPANYA#", demo_assets::acilis_kampanya_jpg,
       demo_assets::acilis_kampanya_jpg_len, 1},
      {"Yeni Gelen Ürünler", "#YENİ#", demo_assets::acilis_yeni_jpg, demo_assets::acilis_yeni_jpg_len, 1},
      {"Yağ Filtreleri", "YAĞ FİLTRESİ", demo_assets::acilis_filtre_jpg, demo_assets::acilis_filtre_jpg_len, 1},
      {"Sipariş Saatleri", "", demo_assets::acilis_duyuru_jpg, demo_assets::acilis_duyuru_jpg_len, 0},
  };
  // Screens are numbered from 1 in array order.
  int sira = 0;
  for (const Screen& s : screens) {
    store::addScreen(db, store::NewScreen{++sira, s.title, s.action, toBytes(s.picture, s.size), s.opening != 0, true});
  }

  struct Line {
    const char* text;
    bool bold;
    const char* colour;
  };
  // An empty colour is passed on as it is; the others are hex colour texts.
  const Line lines[] = {
      {"Saat 16:00'ya kadar verilen siparişleriniz aynı gün kargoya teslim edilir.", true, ""},
      {"Fren grubunda %20'ye varan kampanya devam ediyor.", true, "#FFD54F"},
      {"Güncel fiyat listemiz Dosyalar sekmesinde yayınlandı.", false, ""},
      {"Cumartesi günleri depomuz 08:30 – 13:00 arası açıktır.", false, "#80DEEA"},
      {"Sanal POS ile kredi kartına 6 taksit imkânı.", false, ""},
  };
  // Line numbering starts again at 1.
  sira = 0;
  for (const Line& line : lines) store::addScrollingLine(db, ++sira, line.text, line.bold, line.colour);

  // The banner gets the same time stamp as the documents.
  store::addBanner(db, toBytes(demo_assets::banner_gif, demo_assets::banner_gif_len),
                   std::string(kDemoToday) + "T09:00:00");
}

}  // namespace korvena::server::demo
