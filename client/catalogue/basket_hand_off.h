// What the stock lists need from the basket: the hand-off of a double-clicked
// row. The basket view implements it; without one no basket call is made.
#pragma once

namespace korvena {
class Table;
}

namespace korvena::catalogue {

// The list a row comes from; each fills the stock detail window differently.
enum class SourceList { Search, NewStock, CampaignStock };

class BasketHandOff {
 public:
  virtual ~BasketHandOff() = default;

  // Loads the basket table when it has not been loaded yet.
  virtual void ensureLoaded() = 0;
  // True when the basket holds a line for the stock number.
  virtual bool hasLine(int stokno) = 0;
  // Opens the basket line of the stock for a quantity change.
  virtual void openLineForChange(int stokno) = 0;
  // Adds the row `row` of `list` with the quantity confirmed in the stock
  // detail window; every price and rate is taken from the row.
  virtual void addFromList(SourceList source, const korvena::Table& list, int row, double quantity) = 0;
};

}  // namespace korvena::catalogue
