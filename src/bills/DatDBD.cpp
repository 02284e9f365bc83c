/*
 * Creates the transfer bill's window as a TFrmDatGoodsLeaf named FrmDatDBD.
 */
#include "DatDBD.h"

TFrmDatDBD::TFrmDatDBD(TBookState &book, QWidget *parent) : TFrmDatGoodsLeaf(book, QStringLiteral("FrmDatDBD"), parent) {}
