// Why a plan has its timing, step by step: the declarations come with the explanation itself.
