/*
 * Creates the receipt bill's window as a TFrmAncDatMoney named FrmDatSKD.
 */
#include "DatSKD.h"

TFrmDatSKD::TFrmDatSKD(TBookState &book, QWidget *parent) : TFrmAncDatMoney(book, QStringLiteral("FrmDatSKD"), parent) {}
