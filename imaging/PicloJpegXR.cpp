#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

int PicloLoadJpegXR(CPicloImage* image, IPicloIO*) {
  image->Destroy();
  return 0;
}
