local mathx = {}
function mathx.double(n)
  return n * 2
end
return mathx
