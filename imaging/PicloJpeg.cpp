#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

int PicloLoadJpeg(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}
