// Pictures of the demo data, the files of orderserver/demo/assets/ embedded at
// build time (cmake/embed_files.cmake writes their definitions).
#pragma once

namespace korvena::server::demo_assets {

// Stock item pictures.
extern const unsigned char stok_aku_jpg[];
extern const unsigned int stok_aku_jpg_len;
extern const unsigned char stok_balata_jpg[];
extern const unsigned int stok_balata_jpg_len;
extern const unsigned char stok_buji_jpg[];
extern const unsigned int stok_buji_jpg_len;
extern const unsigned char stok_disk_jpg[];
extern const unsigned int stok_disk_jpg_len;
extern const unsigned char stok_filtre_jpg[];
extern const unsigned int stok_filtre_jpg_len;
extern const unsigned char stok_kayis_jpg[];
extern const unsigned int stok_kayis_jpg_len;

// Opening screens, announcements and the banner.
extern const unsigned char acilis_kampanya_jpg[];
extern const unsigned int acilis_kampanya_jpg_len;
extern const unsigned char acilis_yeni_jpg[];
extern const unsigned int acilis_yeni_jpg_len;
extern const unsigned char acilis_filtre_jpg[];
extern const unsigned int acilis_filtre_jpg_len;
extern const unsigned char acilis_duyuru_jpg[];
extern const unsigned int acilis_duyuru_jpg_len;
extern const unsigned char banner_gif[];
extern const unsigned int banner_gif_len;

}  // namespace korvena::server::demo_assets
