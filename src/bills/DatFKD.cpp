/*
 * Creates the payment bill's window as a TFrmAncDatMoney named FrmDatFKD.
 */
#include "DatFKD.h"

TFrmDatFKD::TFrmDatFKD(TBookState &book, QWidget *parent) : TFrmAncDatMoney(book, QStringLiteral("FrmDatFKD"), parent) {}
