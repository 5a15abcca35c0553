#pragma once
#include <QAbstractScrollArea>

#include <memory>

namespace platform::report {

struct PreparedReport;
class TextMetrics;

// The pages of a prepared report one below the other, each as wide as the
// view. Only the pages in sight are painted, so a report of thousands of
// pages shows as fast as one of a single page.
class Preview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit Preview(QWidget* parent = nullptr);
    ~Preview() override;

    void setReport(std::shared_ptr<const PreparedReport> report);
    const std::shared_ptr<const PreparedReport>& report() const { return report_; }
    int pageCount() const;
    // The page at the top of the view, 0-based.
    int currentPage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Screen pixels per millimetre at the view's zoom, and a page's height
    // with the gap below it.
    double Scale() const;
    double PageStep() const;
    void UpdateScrollBars();

    std::shared_ptr<const PreparedReport> report_;
    std::unique_ptr<TextMetrics> metrics_;
};

} // namespace platform::report
