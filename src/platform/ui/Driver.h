#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TextRenderer.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class ActionSheet;
class AlertView;
class IntroView;
class TabBarController;
class TableView;

// Acts on the interface as a person would, for tests and the terminal
// front end: it finds views by test id or visible text, and only touches
// what a person could touch: a view that is on the window, visible, enabled
// and not covered (by a mask, an alert, another screen) at its centre.
// Actions do not run the main loop; callers run it (or it runs already).
class Driver {
public:
    // With no window, the application's key window of the moment.
    explicit Driver(std::shared_ptr<Window> window = nullptr);

    struct Result {
        bool ok = true;
        std::string error;
        explicit operator bool() const { return ok; }
        static Result fail(std::string e) { return {false, std::move(e)}; }
    };

    std::shared_ptr<Window> window() const;

    // The title the bar over a screen shows: its title view's text, else
    // the bar's title, else the screen's own.
    static std::string barTitle(const ViewController& screen);

    // Names for the pictures that show no text: the screen shows them, and
    // find() finds a picture by its name as by a text.
    void setPictureLabels(PictureLabels labels) { labels_ = std::move(labels); }
    const PictureLabels& pictureLabels() const { return labels_; }

    // By test id, else by visible text (exact, then contained); among
    // several, one that can be touched, topmost first.
    ViewPtr find(const std::string& idOrText) const;
    ViewPtr findById(const std::string& id) const;
    std::vector<ViewPtr> findAllByText(const std::string& text, bool exact = true) const;
    template <class T>
    std::shared_ptr<T> findAs(const std::string& idOrText) const {
        return std::dynamic_pointer_cast<T>(find(idOrText));
    }
    // Whether some visible view shows the text (or contains it).
    bool showsText(const std::string& text) const;

    // Whether a touch at the view's centre would reach it, and why not.
    Result canTap(const ViewPtr& view) const;

    Result tap(const ViewPtr& view);
    Result tap(const std::string& idOrText);
    // The view with that id or text in one row of the list shown (rows
    // counted from 0 across sections), scrolled into view first: a list
    // repeats its ids in every row, and the plain tap reaches only one.
    Result tapInRow(const std::string& idOrText, int row);
    // Taps the field, then types; replace first clears what it holds. By
    // name, the caption of a row with one input names that input.
    Result type(const ViewPtr& field, const std::string& text, bool replace = true);
    Result type(const std::string& idOrText, const std::string& text, bool replace = true);
    // The return key of the keyboard shown.
    Result pressReturn();
    // Buttons of the alert on top, by index or title.
    Result pressAlertButton(int index);
    Result pressAlertButton(const std::string& title);
    // Buttons of the sheet on top, by index or title.
    Result pressSheetButton(int index);
    Result pressSheetButton(const std::string& title);
    // A row of a table (null: the visible table), scrolled into view first.
    Result selectRow(const std::shared_ptr<TableView>& table, int section, int row);
    Result selectRow(int section, int row);
    Result selectItem(const ViewPtr& collection, int section, int item);
    // The back control of the navigation bar shown.
    Result goBack();
    Result selectTab(int index);
    // The tab selected on the tab bar shown, if one is.
    std::optional<int> selectedTab() const;
    Result pullToRefresh(const ViewPtr& scrollView = nullptr);
    // dx, dy: -1, 0 or 1, the direction the finger moves.
    Result swipe(const ViewPtr& view, int dx, int dy);
    Result pick(const ViewPtr& picker, int row, int component = 0);
    Result clickLink(const std::string& textOrURL);
    // Hands the code reader on screen a picture file, as if its camera saw
    // it; fails when no reader is shown, the file is no picture, or the
    // picture holds no code the reader looks for. read gets the texts the
    // reader read.
    Result scanPicture(const std::string& path, std::vector<std::string>* read = nullptr);

    ViewControllerPtr visibleViewController() const;
    std::string screen() const;
    std::string tree() const;

private:
    // How the user would name the view: its text, else its id.
    std::string describe(const View& view) const;
    // Why a touch on view ends at hit instead: what lies over it, and how
    // that goes away.
    Result covered(const View& view, const ViewPtr& hit) const;
    // Whether a touch at the view's centre reaches it.
    bool canReach(const ViewPtr& view) const;
    // What covers the view's centre, if anything does.
    std::optional<Result> coveredScreen(const ViewPtr& view) const;
    // The answer to a sheet's button when no sheet is up.
    Result noSheet() const;
    // What lies over the screen (an alert, a sheet, the guide, a panel),
    // named as the user sees it, with the command that goes on.
    std::optional<Result> openOverTheScreen() const;
    // "what", and what is open instead.
    Result none(const std::string& what) const;
    Result alertUp(const AlertView& alert) const;
    Result sheetUp(const ActionSheet& sheet) const;
    Result introOpen(const IntroView& intro) const;
    std::optional<Result> presentedOpen() const;
    // A screen pushed over the tabs, which hides their bar: named, with
    // back as the way towards them.
    std::optional<Result> pushedOverTheTabs() const;
    // The first of the titles that names a button among views a touch
    // reaches ("" when none).
    std::string buttonIn(const std::vector<ViewPtr>& views, std::initializer_list<const char*> titles) const;
    std::vector<ViewPtr> allViews() const;
    std::shared_ptr<TabBarController> shownTabBar() const;
    template <class T>
    std::shared_ptr<T> firstVisible() const;
    std::shared_ptr<Window> window_;
    PictureLabels labels_;
};

}  // namespace platform::ui
