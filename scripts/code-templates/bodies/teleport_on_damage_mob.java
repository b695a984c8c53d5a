package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.util.RandomSource;
import net.minecraft.world.entity.LivingEntity;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        LivingEntity entity = event.getEntity();
        if (!(entity.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(entity.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        RandomSource random = entity.getRandom();
        if (random.nextInt(100) >= {{CHANCE}}) {
            return;
        }
        int radius = {{RADIUS}};
        double fromX = entity.getX();
        double fromY = entity.getY();
        double fromZ = entity.getZ();
        for (int attempt = 0; attempt < 16; attempt++) {
            double x = fromX + (random.nextDouble() * 2.0 - 1.0) * radius;
            double y = fromY + random.nextInt(radius * 2 + 1) - radius;
            double z = fromZ + (random.nextDouble() * 2.0 - 1.0) * radius;
            // randomTeleport looks for solid ground below the point and refuses unsafe spots.
            if (entity.randomTeleport(x, y, z, true)) {
                serverLevel.playSound(null, fromX, fromY, fromZ, SoundEvents.ENDERMAN_TELEPORT, SoundSource.HOSTILE, 1.0F, 1.0F);
                return;
            }
        }
    }
}
