/*
 * Turns auto-mark rules into an ordered list of selection criteria, each rule index naming one
 * criterion kind.
 */
#include "model/SelectionPriority.h"

#include <array>

// Only the two date kinds keep their payload; every other kind stores 0.
SelectionPriority::SelectionPriority(Kind kind, int payload)
    : kind(kind)
    , payload(kind == Kind::CaptureDate || kind == Kind::ModificationDate ? payload : 0)
{
}

namespace {

// The criterion of each rule index, in the default order.
constexpr std::array<SelectionPriority::Kind, 9> ruleKinds = {
    SelectionPriority::Kind::iPhotoLibrary,   SelectionPriority::Kind::ImageDimension,
    SelectionPriority::Kind::ImageResolution, SelectionPriority::Kind::ImageSize,
    SelectionPriority::Kind::CaptureDate,     SelectionPriority::Kind::FileFormat,
    SelectionPriority::Kind::ImageMetadata,   SelectionPriority::Kind::ModificationDate,
    SelectionPriority::Kind::FolderPriority,
};

} // namespace

std::vector<SelectionPriority> defaultSelectionPriorityOrder()
{
    std::vector<SelectionPriority> order;
    order.reserve(ruleKinds.size());
    for (SelectionPriority::Kind kind : ruleKinds)
        order.emplace_back(kind, 0);
    return order;
}

// For example, index 4 with comboIndex 2 gives CaptureDate with payload 2, while index 3 gives
// ImageSize with payload 0. An index outside 0 to 8 gives none.
SelectionPriority criterionForRule(int index, int comboIndex)
{
    if (index < 0 || index >= static_cast<int>(ruleKinds.size()))
        return SelectionPriority(SelectionPriority::Kind::none);
    return SelectionPriority(ruleKinds[static_cast<std::size_t>(index)], comboIndex);
}

// Unused rules and out-of-range indexes are dropped; duplicates are kept, in the order of the
// rules.
std::vector<SelectionPriority> selectionPriorityOrderFromRules(const std::vector<AutoMark> &rules)
{
    std::vector<SelectionPriority> order;
    for (const AutoMark &rule : rules) {
        if (!rule.isUse)
            continue;
        const SelectionPriority criterion = criterionForRule(rule.index, rule.comboIndex);
        if (criterion.kind != SelectionPriority::Kind::none)
            order.push_back(criterion);
    }
    return order;
}
