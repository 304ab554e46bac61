local spins = 0
function zo.Advance(dt)
  while true do
    spins = spins + 1
  end
end
