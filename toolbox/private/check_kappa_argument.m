function check_kappa_argument(caller, usage, given, kappa)
  % CHECK_KAPPA_ARGUMENT(CALLER, USAGE, GIVEN, KAPPA): refuses the springs'
  % stiffness, CALLER's second argument, unless it is a real finite number
  % > 0 (chain:badArgument, naming what came); GIVEN is false when the
  % caller got no second argument (KAPPA is then not read).
  if (given && isnumeric(kappa) && isreal(kappa) && numel(kappa) == 1 && kappa > 0 && isfinite(kappa))
    return;
  end
  got = 'nothing';
  if (given)
    got = sprintf('a %d x %d %s', size(kappa, 1), size(kappa, 2), class(kappa));
    if (isnumeric(kappa) && numel(kappa) == 1)
      got = num2str(kappa);
    end
  end
  error('chain:badArgument', ['%s: the second argument (kappa, the springs'' stiffness) must be ', ...
                              'a real finite number > 0, got %s; call %s'], caller, got, usage);
end
