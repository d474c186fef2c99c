#pragma once
// List of the installed font families: each row shows the family's name and a sample text drawn
// in that family, with type-ahead search (a prefix that restarts after 1.5 s without a key).
#include <QListWidget>
#include <functional>

class TFontListBox : public QListWidget {
public:
    explicit TFontListBox(QWidget* parent = nullptr);

    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int v);
    int ItemSampleWidth() const { return FItemSampleWidth; }
    void SetItemSampleWidth(int v);
    float ItemFontSize() const { return FItemFontSize; }
    void SetItemFontSize(float v);
    float ItemSampleFontSize() const { return FItemSampleFontSize; }
    void SetItemSampleFontSize(float v);
    const QString& ItemSampleText() const { return FItemSampleText; }
    void SetItemSampleText(const QString& v);

    // Refills the list from the platform's font families and clears the type-ahead prefix.
    void Loaded();
    const QString& KeySearch() const { return FKeySearch; }
    // Type-ahead and navigation; the unit-aware edit hands its Up and Down keys here.
    void KeyDown(QKeyEvent* e) { keyPressEvent(e); }
    // Milliseconds of a steady clock (tests inject one).
    void SetClock(std::function<qint64()> now) { FNow = std::move(now); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Search();
    void Relayout();

    int FItemHeight = 20;
    int FItemSampleWidth = 100;
    float FItemFontSize = 12;
    float FItemSampleFontSize = 12;
    QString FItemSampleText = QStringLiteral("Sample Text");
    qint64 FLastKeyStrokeTime = 0;
    bool FHadKeyStroke = false;
    QString FKeySearch;
    std::function<qint64()> FNow;
};
