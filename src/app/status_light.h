#pragma once
// The receive light: a 13 x 13 square, red while bytes arrive, green otherwise, with a raised
// edge (white top and left, grey right and bottom).
#include <QWidget>

namespace tolvanic {

class StatusLight : public QWidget {
    Q_OBJECT
public:
    explicit StatusLight(QWidget *parent = nullptr);
    void setLit(bool lit);
    bool isLit() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
};

} // namespace tolvanic
