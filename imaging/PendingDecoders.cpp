// Decoders that have not landed yet: each fails cleanly until its real definition
// replaces it.
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

int CPicloImage::LoadBmp(IPicloIO*) {
  Destroy();
  return 0;
}

int CPicloImage::LoadPsd(IPicloIO*) {
  Destroy();
  return 0;
}

int PicloLoadGif(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}

int PicloLoadTiff(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}

int PicloLoadPng(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}

int PicloLoadTga(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}

int PicloLoadJpeg2000(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}

int PicloLoadDng(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}
