function alpha = turn_bound(dq, maxTurn)
  % ALPHA = TURN_BOUND(DQ, MAXTURN): the largest step length in (0, 1] at
  % which no body of the step DQ (6 entries per body, rotation last) turns
  % by more than MAXTURN rad: the bound on a step that both globalisations
  % apply before they try it.
  turns = reshape(dq, 6, []);
  largest = max(sqrt(sum(turns(4:6, :) .^ 2, 1)));
  alpha = 1;
  if (largest > maxTurn)
    alpha = maxTurn / largest;
  end
end
