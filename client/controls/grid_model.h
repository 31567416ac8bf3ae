// The grid's item model: the rows of a korvena::Table seen through the grid's
// header filters, sort order and grouping. Internal to the grid component.
#pragma once

#include <map>
#include <vector>

#include <QAbstractTableModel>
#include <QCache>
#include <QImage>
#include <QLocale>

#include "client/controls/grid.h"
#include "protocol/number_format.h"
#include "protocol/value.h"

namespace korvena {

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role {
    TableRowRole = Qt::UserRole + 1,  // int: table row, -1 on group rows
    RowKindRole,                      // int: RowKind
    CellTextRole,                     // QString: the cell as text
  };
  enum RowKind { DataRow, GroupHeaderRow, GroupFooterRow };

  struct Group {
    QString text;           // the group column's cell text
    std::vector<int> rows;  // table rows, in display order
    bool expanded = true;
  };

  explicit GridModel(QObject* parent = nullptr);

  // Structure; each of these resets the model.
  void setColumns(std::vector<GridColumn> columns);
  void setTable(Table* table);  // nullptr shows no rows
  void setSeparators(const NumberSeparators& sep, const QLocale& locale);
  void setFilter(int column, const QString& text);
  void clearFilter(int column);
  void clearFilters();
  void setSort(int column, Qt::SortOrder order);  // -1: table order
  void setGroupColumn(int column);                // -1: no grouping
  void setAllExpanded(bool expanded);
  void toggleGroup(int viewRow);
  // Re-reads the table (after a reset of its rows).
  void refresh();
  // One row's values changed in place: footers are recomputed, the row redrawn.
  // Filters and sorting are not applied again until the next reset.
  void valueChanged(int tableRow);

  std::vector<GridColumn>& columns() { return columns_; }
  const std::vector<GridColumn>& columns() const { return columns_; }
  Table* table() const { return table_; }
  const std::map<int, QString>& filters() const { return filters_; }
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }
  int groupColumn() const { return groupColumn_; }
  const std::vector<Group>& groups() const { return groups_; }

  // Row mapping.
  RowKind rowKind(int viewRow) const;
  int tableRow(int viewRow) const;     // -1 on group rows
  int groupOf(int viewRow) const;      // group index of a group row, else -1
  int viewRow(int tableRow) const;     // -1 when the row is not shown
  // Every data row that passes the filters, in display order, groups expanded.
  std::vector<int> dataRows() const;

  // Cell content.
  QString cellText(int tableRow, int column) const;
  const Value* cellValue(int tableRow, int column) const;  // nullptr when unbound
  FieldType cellType(int column) const;
  std::string displayFormat(int column) const;
  const QImage* image(int tableRow, int column) const;
  Qt::Alignment alignment(int column) const;
  QString groupCaption(int group) const;
  QStringList distinctTexts(int column) const;

  // Footer.
  void setFooter(std::vector<FooterItem> items, FooterRows rows);
  const std::vector<FooterItem>& footerItems() const { return footer_; }
  QString footerText(int column) const;         // grid footer under a column
  double footerValue(int column) const;
  QString groupFooterText(int group, int column) const;

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Bound {
    int tableColumn = -1;
    FieldType type = FieldType::Text;
    std::string format;
  };

  void resolveColumns();
  void rebuild();
  void rebuildReverse() const;
  QString valueText(const Value& v, FieldType type, const std::string& format) const;
  QString summaryText(const FooterItem& item, int column, double value) const;
  double summarize(const FooterItem& item, int column, const std::vector<int>* rows) const;
  const FooterItem* footerFor(int column) const;
  void ensureFooter() const;

  Table* table_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<Bound> bound_;
  NumberSeparators sep_;
  QLocale locale_;
  std::map<int, QString> filters_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  int groupColumn_ = -1;

  // Mapping: identity_ shows table rows 0..n-1 directly; otherwise rows_ holds
  // one entry per view row: a table row (>= 0) or a group row (< 0, see .cpp).
  bool identity_ = true;
  int identityCount_ = 0;
  std::vector<int> rows_;
  std::vector<Group> groups_;
  std::vector<int> shown_;  // data rows after filters and sorting (not identity)
  mutable std::vector<int> reverse_;
  mutable bool reverseValid_ = false;

  std::vector<FooterItem> footer_;
  FooterRows footerRows_ = FooterRows::Shown;
  mutable bool footerValid_ = false;
  mutable std::vector<double> footerValues_;               // per footer item
  mutable std::vector<std::vector<double>> groupValues_;   // per group, per item

  mutable QCache<qint64, QImage> images_;
};

}  // namespace korvena
